<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="en">
<context>
    <name>VANDREL::QExternalAppRunner</name>
    <message>
        <source>Number of files selected for processig: </source>
        <translation>Кількість вибраних для обробки файлів: </translation>
    </message>
    <message>
        <source>
Processing file </source>
        <translation>
Обробка файлу </translation>
    </message>
    <message>
        <source>failed: the result would overwrite the source file</source>
        <translation>помилка: результат перезаписав би вихідний файл</translation>
    </message>
    <message>
        <source>failed: the program could not be started</source>
        <translation>помилка: не вдалося запустити програму</translation>
    </message>
    <message>
        <source>failed: the program ended with an error or wrote no result</source>
        <translation>помилка: програма завершилася з помилкою або не створила результату</translation>
    </message>
    <message>
        <source>failed: the result file could not be written</source>
        <translation>помилка: не вдалося записати файл результату</translation>
    </message>
    <message>
        <source> done</source>
        <translation> готово</translation>
    </message>
    <message>
        <source>
Files processed, results are in the same folder</source>
        <translation>
Файли оброблено, результати лежать у тій самій теці</translation>
    </message>
    <message>
        <source>
Wait.. ! it may take a few minutes to interpolate a 24h file</source>
        <translation>
Зачекайте! Інтерполяція добового файлу може тривати кілька хвилин</translation>
    </message>
    <message>
        <source>error: interpolation interval bigger than rinex sample rate</source>
        <translation>помилка: інтервал інтерполяції більший за інтервал запису файлу RINEX</translation>
    </message>
    <message>
        <source>

Files processed, results are in the same folder,</source>
        <translation>

Файли оброблено, результати лежать у тій самій теці,</translation>
    </message>
    <message>
        <source> new interpolated rinex files begin with interpolation intevals</source>
        <translation> назви нових інтерпольованих файлів RINEX починаються з інтервалу інтерполяції</translation>
    </message>
    <message>
        <source>in the working directory (%1)</source>
        <translation>у робочій теці (%1)</translation>
    </message>
    <message>
        <source>beside vandrel_tools (%1)</source>
        <translation>поруч із vandrel_tools (%1)</translation>
    </message>
    <message>
        <source>on PATH (empty)</source>
        <translation>у PATH (порожній)</translation>
    </message>
    <message>
        <source>on PATH (%1)</source>
        <translation>у PATH (%1)</translation>
    </message>
    <message>
        <source>failed: the program %1 was not found. It was looked for %2.</source>
        <translation>помилка: програму %1 не знайдено. Її шукали %2.</translation>
    </message>
    <message>
        <source> Folders of the chosen files and of the settings are not looked in: %1.</source>
        <translation> У теках вибраних файлів і в теках із налаштувань її не шукають: %1.</translation>
    </message>
    <message>
        <source>failed: the program %1 (%2) could not be started.</source>
        <translation>помилка: не вдалося запустити програму %1 (%2).</translation>
    </message>
    <message>
        <source>failed: the program ended with an error or wrote no result: %1</source>
        <translation>помилка: програма завершилася з помилкою або не створила результату: %1</translation>
    </message>
    <message>
        <source>
No file was processed</source>
        <translation>
Жодного файлу не оброблено</translation>
    </message>
</context>
<context>
    <name>binrin</name>
    <message>
        <source>Vandrel Tools</source>
        <translation>Vandrel Tools</translation>
    </message>
    <message>
        <source>convert to RINEX</source>
        <translation>Конвертація в RINEX</translation>
    </message>
    <message>
        <source>Load GNSS binary files fro you receiver </source>
        <translation>Завантажити двійкові файли GNSS з вашого приймача </translation>
    </message>
    <message>
        <source>Load...</source>
        <translation>Завантажити...</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Очистити все</translation>
    </message>
    <message>
        <source>Generate RINEX files</source>
        <translation>Створити файли RINEX</translation>
    </message>
    <message>
        <source>Convert...</source>
        <translation>Конвертувати...</translation>
    </message>
    <message>
        <source>Interpolate</source>
        <translation>Інтерполювати</translation>
    </message>
    <message>
        <source>convert to RTCM </source>
        <translation>Конвертація в RTCM </translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;In real time raw data from Vandrel receiver are converted to RTCM 3.0 messages 1002, 1006, 1019 and sent to ( RTCM to ) port.&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;In &lt;a href=&quot;https://www.rtklib.com/&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;rtknavi.exe*&lt;/span&gt;&lt;/a&gt; use virtual port paired with ( RTCM to ) port. Use &lt;a href=&quot;https://com0com.sourceforge.net/&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;com0com*&lt;/span&gt;&lt;/a&gt; program to create 4 virtual ports and pair each two of &lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;them.  &lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt; font-style:italic;&quot;&gt;* right mouse click to copy link address&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;Сирі дані приймача Vandrel у реальному часі перетворюються на повідомлення RTCM 3.0 1002, 1006, 1019 і надсилаються в порт ( RTCM до ).&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;У програмі &lt;a href=&quot;https://www.rtklib.com/&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;rtknavi.exe*&lt;/span&gt;&lt;/a&gt; використовуйте віртуальний порт, спарений із портом ( RTCM до ). Програмою &lt;a href=&quot;https://com0com.sourceforge.net/&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;com0com*&lt;/span&gt;&lt;/a&gt; створіть 4 віртуальні порти й об’єднайте їх &lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;у дві пари.  &lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt; font-style:italic;&quot;&gt;* клацніть правою кнопкою миші, щоб скопіювати адресу посилання&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>GPS Assistant</source>
        <translation>GPS-асистент</translation>
    </message>
    <message>
        <source>Local Time          :</source>
        <translation>Місцевий час     :</translation>
    </message>
    <message>
        <source>theLoc</source>
        <translation>theLoc</translation>
    </message>
    <message>
        <source>Greenwich Time :</source>
        <translation>Гринвіцький час:</translation>
    </message>
    <message>
        <source>theUTC</source>
        <translation>theUTC</translation>
    </message>
    <message>
        <source>LOC - UTC Time :</source>
        <translation>Місцевий - UTC :</translation>
    </message>
    <message>
        <source>dUL</source>
        <translation>dUL</translation>
    </message>
    <message>
        <source>Select Obs Start Local Date &amp; Time:</source>
        <translation>Місцеві дата й час початку:</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Зараз</translation>
    </message>
    <message>
        <source>or</source>
        <translation>або</translation>
    </message>
    <message>
        <source>Year Day  :</source>
        <translation>День року  :</translation>
    </message>
    <message>
        <source>y</source>
        <translation>y</translation>
    </message>
    <message>
        <source>Week Day:</source>
        <translation>День тижня:</translation>
    </message>
    <message>
        <source>d</source>
        <translation>d</translation>
    </message>
    <message>
        <source>GPS Week:</source>
        <translation>Тиждень GPS:</translation>
    </message>
    <message>
        <source>w</source>
        <translation>w</translation>
    </message>
    <message>
        <source>Year         :</source>
        <translation>Рік:</translation>
    </message>
    <message>
        <source>r</source>
        <translation>r</translation>
    </message>
    <message>
        <source>1.Program:</source>
        <translation>1.Програма:</translation>
    </message>
    <message>
        <source>2.Options:</source>
        <translation>2.Опції:</translation>
    </message>
    <message>
        <source>3.Data:</source>
        <translation>3.Дані:</translation>
    </message>
    <message>
        <source>Files..</source>
        <translation>Файли..</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Сервіс</translation>
    </message>
    <message>
        <source>Error Log:</source>
        <translation>Журнал помилок:</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Переглянути</translation>
    </message>
    <message>
        <source>Language:       </source>
        <translation>Мова:       </translation>
    </message>
    <message>
        <source>lang hint</source>
        <translation>lang hint</translation>
    </message>
    <message>
        <source>Updates:</source>
        <translation>Оновлення:</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Version:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    2.0.5   1 Dec 2020&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Developed by:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Vandrel Geosystems&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    &lt;a href=&quot;https://www.vandrel.com&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;https://www.vandrel.com&lt;/span&gt;&lt;/a&gt;&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Support:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    &lt;a href=&quot;mailto:support@vandrel.com&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;support@vandrel.com&lt;/span&gt;&lt;/a&gt;&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Версія:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    2.0.5   1 грудня 2020&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Розробник:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Vandrel Geosystems&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    &lt;a href=&quot;https://www.vandrel.com&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;https://www.vandrel.com&lt;/span&gt;&lt;/a&gt;&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:8pt;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    Підтримка:&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;    &lt;a href=&quot;mailto:support@vandrel.com&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;support@vandrel.com&lt;/span&gt;&lt;/a&gt;&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Назва файлу</translation>
    </message>
    <message>
        <source>Point Name</source>
        <translation>Назва пункту</translation>
    </message>
    <message>
        <source>Height To Antenna Bottom</source>
        <translation>Висота до низу антени</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Стан</translation>
    </message>
    <message>
        <source>binary files from GNSS receivers</source>
        <translation>двійкові файли з приймачів GNSS</translation>
    </message>
    <message>
        <source>double click cells bellow and enter point name that will be written in RINEX file</source>
        <translation>двічі клацніть клітинку нижче й уведіть назву пункту, яку буде записано у файл RINEX</translation>
    </message>
    <message>
        <source>double click cells bellow and enter antenna height that will be written in RINEX file</source>
        <translation>двічі клацніть клітинку нижче й уведіть висоту антени, яку буде записано у файл RINEX</translation>
    </message>
    <message>
        <source>this column reflects processing status</source>
        <translation>у цьому стовпці показано стан обробки</translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation>Швидкість</translation>
    </message>
    <message>
        <source>GPS from</source>
        <translation>GPS з</translation>
    </message>
    <message>
        <source>RTCM to</source>
        <translation>RTCM до</translation>
    </message>
    <message>
        <source>select GPS receiver port and one of the virtual paired ports</source>
        <translation>виберіть порт приймача і парний віртуальний порт</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Ukrainian</source>
        <translation>Українська</translation>
    </message>
    <message>
        <source>RINEX files not written !</source>
        <translation>RINEX не записано!</translation>
    </message>
    <message>
        <source>none</source>
        <translation>немає</translation>
    </message>
    <message>
        <source>crx2rnx.exe, version 4.0.4, 2009-09-08
</source>
        <translation>crx2rnx.exe, версія 4.0.4, 2009-09-08
</translation>
    </message>
    <message>
        <source>by Yuki Hatanaka, Geospatial Information Authority of Japan, </source>
        <translation>автор — Юкі Хатанака, Управління геопросторової інформації Японії; </translation>
    </message>
    <message>
        <source>converts files in compact rinex format to rinex format</source>
        <translation>перетворює файли формату Compact RINEX на файли формату RINEX</translation>
    </message>
    <message>
        <source> (doesn&apos;t work in Win7 x64 yet, will fix this.)</source>
        <translation> (поки що не працює у Win7 x64, це буде виправлено.)</translation>
    </message>
    <message>
        <source>

Click Files.. button to select compact rinex files</source>
        <translation>

Натисніть кнопку «Файли..», щоб вибрати файли Compact RINEX</translation>
    </message>
    <message>
        <source>rinfill.exe, version 1.04.01 Dec, 2001
</source>
        <translation>rinfill.exe, версія 1.04.01, грудень 2001
</translation>
    </message>
    <message>
        <source>Vandrel Geosystems&apos;</source>
        <translation>Програма Vandrel Geosystems</translation>
    </message>
    <message>
        <source> program, interpolates rinex files  </source>
        <translation> інтерполює файли RINEX,  </translation>
    </message>
    <message>
        <source>sampled at 30s etc. to 5s, 1s etc. </source>
        <translation>записані з інтервалом 30 с тощо, до 5 с, 1 с тощо. </translation>
    </message>
    <message>
        <source>

Select interpolation interval in seconds from Options and press Files button</source>
        <translation>

Виберіть в «Опціях» інтервал інтерполяції в секундах і натисніть кнопку «Файли..»</translation>
    </message>
    <message>
        <source>Select files</source>
        <translation>Виберіть файли</translation>
    </message>
    <message>
        <source>compact rinex files (*.??d);;</source>
        <translation>файли Compact RINEX (*.??d);;</translation>
    </message>
    <message>
        <source>rinex files (*.??o);;</source>
        <translation>файли RINEX (*.??o);;</translation>
    </message>
    <message>
        <source>Select one or more files to open</source>
        <translation>Виберіть один або кілька файлів для відкриття</translation>
    </message>
    <message>
        <source>Vandrel GNSS Receiver Files (*.??Y);;Other GNSS receiver files(*.*)</source>
        <translation>Файли приймачів GNSS Vandrel (*.??Y);;Файли інших приймачів GNSS (*.*)</translation>
    </message>
    <message>
        <source>unprocessed</source>
        <translation>не оброблено</translation>
    </message>
    <message>
        <source>wait, processing data...</source>
        <translation>зачекайте, обробка...</translation>
    </message>
    <message>
        <source>obs and nav files created</source>
        <translation>створено файли obs і nav</translation>
    </message>
    <message>
        <source>obs file only created !</source>
        <translation>створено лише obs!</translation>
    </message>
    <message>
        <source>nav file only created !</source>
        <translation>створено лише nav!</translation>
    </message>
    <message>
        <source>no GNSS data found !</source>
        <translation>даних GNSS немає!</translation>
    </message>
    <message>
        <source>closing ports...</source>
        <translation>закриття портів...</translation>
    </message>
    <message>
        <source>wait, opening ports...</source>
        <translation>зачекайте, порти відкриваються...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>ports are open, waiting for receiver data...</source>
        <translation>порти відкрито, очікування даних від приймача...</translation>
    </message>
    <message>
        <source>can&apos;t open </source>
        <translation>не вдається відкрити </translation>
    </message>
    <message>
        <source>can&apos;t open both ports</source>
        <translation>не вдається відкрити обидва порти</translation>
    </message>
    <message>
        <source> can&apos;t close </source>
        <translation> не вдається закрити </translation>
    </message>
    <message>
        <source>no data from GPS receiver, check bluetooth or cable </source>
        <translation>немає даних від GPS, перевірте Bluetooth/кабель </translation>
    </message>
    <message>
        <source>generating and sending RTCM 3.0 messages </source>
        <translation>створення й надсилання повідомлень RTCM 3.0 </translation>
    </message>
    <message>
        <source>waiting for 3D fix </source>
        <translation>очікування 3D-розв’язку </translation>
    </message>
    <message>
        <source>can&apos;t send RTCM 3.0 messages to %1 </source>
        <translation>не вдається надіслати RTCM 3.0 на %1 </translation>
    </message>
    <message>
        <source>Restart program for 
this language to take
effect !</source>
        <translation>Перезапустіть програму,
щоб зміна мови
набула чинності!</translation>
    </message>
    <message>
        <source>C</source>
        <comment>locale name of the interface language (month names of the clocks and the calendar)</comment>
        <translation>uk_UA</translation>
    </message>
    <message>
        <source>No settings file
%1 here:
the choice is not saved !</source>
        <translation>Тут немає файла
налаштувань %1:
вибір не збережено!</translation>
    </message>
    <message>
        <source>Settings file %1
cannot be written:
the choice is not saved !</source>
        <translation>Файл налаштувань %1
не вдається записати:
вибір не збережено!</translation>
    </message>
    <message>
        <source>Settings file %1
lacks the key lang: -
the choice is not saved !</source>
        <translation>У файлі налаштувань %1
немає ключа lang: -
вибір не збережено!</translation>
    </message>
    <message>
        <source>height is not a number !</source>
        <translation>висота не є числом!</translation>
    </message>
    <message>
        <source>The antenna height must be a decimal number in metres, such as 1.500 or 1,500.</source>
        <translation>Висота антени має бути десятковим числом у метрах, як-от 1.500 або 1,500.</translation>
    </message>
    <message>
        <source>point name not ASCII !</source>
        <translation>назва пункту не ASCII!</translation>
    </message>
    <message>
        <source>The point name may hold only Latin letters, digits, blanks and the signs of ASCII.</source>
        <translation>Назва пункту може містити лише латинські літери, цифри, пропуски та знаки ASCII.</translation>
    </message>
    <message>
        <source>point name too long !</source>
        <translation>назва пункту задовга!</translation>
    </message>
    <message>
        <source>The point name fills at most %1 columns of the RINEX header.</source>
        <translation>Назва пункту займає щонайбільше %1 колонок заголовка RINEX.</translation>
    </message>
    <message>
        <source>No file was written.</source>
        <translation>Жодного файлу не записано.</translation>
    </message>
    <message>
        <source>log could not be read !</source>
        <translation>файл не прочитано!</translation>
    </message>
    <message>
        <source>The log %1 could not be opened: %2.</source>
        <translation>Не вдалося відкрити файл %1: %2.</translation>
    </message>
</context>
<context>
    <name>ktTextEditor</name>
    <message>
        <source>Text Terminal</source>
        <translation>Текстовий термінал</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Очистити все</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Version: 2.0.1    19 March 2012
1. Kinematic data collected by VandField software with Vandrel receiver now are written in RINEX files as well.

Version: 2.0.2    22 March 2013
1. In a RINEX kinematic file APPROX POSITION XYZ comes first and then ANTENNA: DELTA H/E/N follows
2. The same value is assigned to MARKER NUMBER and MARKER NAME 
3. Removed TBC initialization point calculation option
4. New line character is now added at the end of last line in *.obs files

Version: 2.0.3    25 May 2013
1. replaced [Remove] button with [Clear All] button in [convert to RINEX] tab  
2. fixed error when some other files were identified as Vandrel raw data files
3. fixed bug causing full file path appearing in [File Name] and [Point Name] columns in [convert to RINEX] tab on some computers

Version: 2.0.4    21 Aug 2016
1. Added Interpolate check box in [convert to RINEX] tab, when checked rawdata are interpolated to the whole second

Version: 2.0.5    1 Dec 2020
1. Fix for second GPS Week roll over that occurred on the night of April 6 to 7, 2019</source>
        <translation>Версія: 2.0.1    19 березня 2012
1. Кінематичні дані, зібрані програмою VandField з приймачем Vandrel, тепер також записуються у файли RINEX.

Версія: 2.0.2    22 березня 2013
1. У кінематичному файлі RINEX спершу йде APPROX POSITION XYZ, а за ним ANTENNA: DELTA H/E/N
2. MARKER NUMBER і MARKER NAME отримують однакове значення 
3. Вилучено параметр обчислення точки ініціалізації TBC
4. Наприкінці останнього рядка у файлах *.obs тепер додається символ нового рядка

Версія: 2.0.3    25 травня 2013
1. на вкладці [Конвертація в RINEX] кнопку [Вилучити] замінено кнопкою [Очистити все]  
2. виправлено помилку, через яку деякі інші файли розпізнавалися як файли сирих даних Vandrel
3. виправлено ваду, через яку на деяких комп’ютерах у стовпцях [Назва файлу] і [Назва пункту] вкладки [Конвертація в RINEX] з’являвся повний шлях до файлу

Версія: 2.0.4    21 серпня 2016
1. На вкладку [Конвертація в RINEX] додано прапорець «Інтерполювати»: коли його позначено, сирі дані інтерполюються до цілої секунди

Версія: 2.0.5    1 грудня 2020
1. Виправлення для другого переповнення лічильника тижнів GPS, що сталося в ніч із 6 на 7 квітня 2019 року</translation>
    </message>
    <message>
        <source>Error Log</source>
        <translation>Журнал помилок</translation>
    </message>
    <message>
        <source>Updates History</source>
        <translation>Історія оновлень</translation>
    </message>
</context>
</TS>
