<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/CommandLine.cpp" line="40"/>
        <source>Usage: ormivar [--intro &lt;FILE&gt;] [FILE]
       ormivar --check [FILE]
       ormivar --help | --version
</source>
        <translation>Использование: ormivar [--intro &lt;FILE&gt;] [FILE]
               ormivar --check [FILE]
               ormivar --help | --version
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="43"/>
        <source>       ormivar [--intro &lt;FILE&gt;] --results &lt;DIR&gt; [FILE]
       ormivar --report &lt;DIR&gt; [--csv &lt;FILE&gt;] [--html &lt;FILE&gt;]
       ormivar --report-browser
</source>
        <translation>               ormivar [--intro &lt;FILE&gt;] --results &lt;DIR&gt; [FILE]
               ormivar --report &lt;DIR&gt; [--csv &lt;FILE&gt;] [--html &lt;FILE&gt;]
               ormivar --report-browser
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="48"/>
        <source>A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.</source>
        <translation>Тест по информатике для 10–11 классов с ограничением времени. Без FILE читает QWST.txt в текущей папке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="54"/>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="57"/>
        <source>Play FILE as the intro clip; an empty FILE plays none.</source>
        <translation>Показать FILE как заставку; с пустым FILE заставки нет.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="60"/>
        <source>Check the question file and print every problem with its line; exit status 0 when it has no errors and a run goes through.</source>
        <translation>Проверить файл вопросов и вывести все ошибки с номерами строк; код выхода 0, если ошибок нет и тест проходится до конца.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="65"/>
        <source>Ask the pupil&apos;s name and class before question 1 and keep a record of every run in DIR.</source>
        <translation>Спросить у ученика фамилию, имя и класс перед первым вопросом и сохранять запись каждого прохождения в DIR.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="69"/>
        <source>Print the teacher&apos;s report of the records in DIR: the runs of each test and how each question worked.</source>
        <translation>Напечатать для учителя отчёт по записям в DIR: прохождения каждого теста и анализ каждого вопроса.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="73"/>
        <source>With --report: also write one row per run to FILE.</source>
        <translation>Вместе с --report: записать также по строке на прохождение в FILE (CSV).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="76"/>
        <source>With --report: also write the report as a web page.</source>
        <translation>Вместе с --report: записать также отчёт веб-страницей в FILE.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="79"/>
        <source>Ask for the results folder and open its report in the web browser.</source>
        <translation>Спросить папку результатов и открыть её отчёт в браузере.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="83"/>
        <source>Show this help and exit.</source>
        <translation>Показать эту справку и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="85"/>
        <source>Show the version and exit.</source>
        <translation>Показать версию и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="87"/>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="90"/>
        <source>The question file (default: QWST.txt).</source>
        <translation>Файл вопросов (по умолчанию QWST.txt).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="93"/>
        <source>Exit status 2: the command line was wrong.</source>
        <translation>Код выхода 2: ошибка в командной строке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="102"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="168"/>
        <location filename="../src/CommandLine.cpp" line="170"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="175"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="178"/>
        <location filename="../src/CommandLine.cpp" line="183"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="186"/>
        <source>the option %1 needs a DIR</source>
        <translation>для параметра %1 нужно указать DIR</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="216"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="233"/>
        <source>--csv and --html go with --report &lt;DIR&gt;</source>
        <translation>--csv и --html задаются вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="235"/>
        <source>--report and --report-browser take no question file, --check or --results</source>
        <translation>--report и --report-browser не сочетаются с файлом вопросов, --check и --results</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="239"/>
        <source>--report and --report-browser cannot be given together</source>
        <translation>--report и --report-browser нельзя задать вместе</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="244"/>
        <source>the option --%1 needs a %2</source>
        <translation>параметру --%1 нужно значение %2</translation>
    </message>
</context>
</TS>
