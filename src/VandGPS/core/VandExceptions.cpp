/*
 * Prints through virtual name(), so a base reference shows the derived kind.
 */
#include "core/VandExceptions.h"

namespace VANDREL {

std::ostream& operator<<(std::ostream& s, const Exception& e)
{
    return s << e.name() << ": " << e.what();
}

} // namespace VANDREL
