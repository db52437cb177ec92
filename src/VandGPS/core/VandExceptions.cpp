#include "core/VandExceptions.h"

// The exception types are header-only; this unit gives the shared library its
// one home for their type information.
namespace VANDREL {
namespace {
[[maybe_unused]] const std::type_info& anchor = typeid(SingularMatrixException);
}
} // namespace VANDREL
