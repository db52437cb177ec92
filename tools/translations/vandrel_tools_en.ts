<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>VANDREL::QExternalAppRunner</name>
    <message>
        <source>Number of files selected for processig: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Processing file </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the result would overwrite the source file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the program could not be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the program ended with an error or wrote no result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the result file could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Files processed, results are in the same folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Wait.. ! it may take a few minutes to interpolate a 24h file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error: interpolation interval bigger than rinex sample rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Files processed, results are in the same folder,</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> new interpolated rinex files begin with interpolation intevals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in the working directory (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>beside vandrel_tools (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>on PATH (empty)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>on PATH (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the program %1 was not found. It was looked for %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Folders of the chosen files and of the settings are not looked in: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the program %1 (%2) could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: the program ended with an error or wrote no result: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
No file was processed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>binrin</name>
    <message>
        <source>Vandrel Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>convert to RINEX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load GNSS binary files fro you receiver </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate RINEX files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interpolate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>convert to RTCM </source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS Assistant</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Time          :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>theLoc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Greenwich Time :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>theUTC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOC - UTC Time :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dUL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Obs Start Local Date &amp; Time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>or</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year Day  :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>y</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Week Day:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS Week:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>w</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year         :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>r</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1.Program:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.Options:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3.Data:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files..</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Log:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Review</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language:       </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lang hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates:</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height To Antenna Bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>binary files from GNSS receivers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>double click cells bellow and enter point name that will be written in RINEX file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>double click cells bellow and enter antenna height that will be written in RINEX file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this column reflects processing status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTCM to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>select GPS receiver port and one of the virtual paired ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ukrainian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RINEX files not written !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>crx2rnx.exe, version 4.0.4, 2009-09-08
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by Yuki Hatanaka, Geospatial Information Authority of Japan, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>converts files in compact rinex format to rinex format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (doesn&apos;t work in Win7 x64 yet, will fix this.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Click Files.. button to select compact rinex files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rinfill.exe, version 1.04.01 Dec, 2001
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandrel Geosystems&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> program, interpolates rinex files  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sampled at 30s etc. to 5s, 1s etc. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Select interpolation interval in seconds from Options and press Files button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compact rinex files (*.??d);;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rinex files (*.??o);;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select one or more files to open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandrel GNSS Receiver Files (*.??Y);;Other GNSS receiver files(*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unprocessed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>wait, processing data...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>obs and nav files created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>obs file only created !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nav file only created !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no GNSS data found !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>closing ports...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>wait, opening ports...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ports are open, waiting for receiver data...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t open </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t open both ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> can&apos;t close </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no data from GPS receiver, check bluetooth or cable </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>generating and sending RTCM 3.0 messages </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waiting for 3D fix </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t send RTCM 3.0 messages to %1 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart program for 
this language to take
effect !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <comment>locale name of the interface language (month names of the clocks and the calendar)</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No settings file
%1 here:
the choice is not saved !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1
cannot be written:
the choice is not saved !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1
lacks the key lang: -
the choice is not saved !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>height is not a number !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The antenna height must be a decimal number in metres, such as 1.500 or 1,500.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>point name not ASCII !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The point name may hold only Latin letters, digits, blanks and the signs of ASCII.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>point name too long !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The point name fills at most %1 columns of the RINEX header.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>log could not be read !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log %1 could not be opened: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ktTextEditor</name>
    <message>
        <source>Text Terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates History</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
