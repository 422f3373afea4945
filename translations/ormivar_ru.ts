<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="55"/>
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
        <location filename="../src/app/CommandLine.cpp" line="58"/>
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
        <location filename="../src/app/CommandLine.cpp" line="66"/>
        <source>       ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</source>
        <translation>               ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="73"/>
        <source>A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.</source>
        <translation>Тест по информатике для 10–11 классов с ограничением времени. Без FILE читает QWST.txt в текущей папке.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="171"/>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="84"/>
        <source>Play FILE as the intro clip; an empty FILE plays none.</source>
        <translation>Показать FILE как заставку; с пустым FILE заставки нет.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="86"/>
        <source>Check the question file and print every problem with its line; exit status 0 when it has no errors and a run goes through.</source>
        <translation>Проверить файл вопросов и вывести все ошибки с номерами строк; код выхода 0, если ошибок нет и тест проходится до конца.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="90"/>
        <source>Ask the pupil&apos;s name and class before question 1 and keep a record of every run in DIR.</source>
        <translation>Спросить у ученика фамилию, имя и класс перед первым вопросом и сохранять запись каждого прохождения в DIR.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="93"/>
        <source>Show NUM questions drawn at random from the file, each once; every run draws anew.</source>
        <translation>Показать NUM вопросов, выбранных из файла случайно, каждый по одному разу; при каждом прохождении выбор новый.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="97"/>
        <source>Show the variants of each question in a random order.</source>
        <translation>Показывать варианты ответа каждого вопроса в случайном порядке.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="103"/>
        <source>After the grade, let the pupil go through the questions again: &apos;marks&apos; shows which were right, &apos;answers&apos; also the correct variants; &apos;off&apos; turns off a review the settings ask for.</source>
        <translation>После оценки дать ученику разобрать вопросы: «marks» показывает, на какие он ответил верно, «answers» — ещё и верные варианты; «off» отменяет разбор, заданный в настройках.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="108"/>
        <source>Print the teacher&apos;s report of the records in DIR: the runs of each test and how each question worked.</source>
        <translation>Напечатать для учителя отчёт по записям в DIR: прохождения каждого теста и анализ каждого вопроса.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="112"/>
        <source>With --report: also write one row per run to FILE.</source>
        <translation>Вместе с --report: записать также по строке на прохождение в FILE (CSV).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="115"/>
        <source>With --report: also write the report as a web page.</source>
        <translation>Вместе с --report: записать также отчёт веб-страницей в FILE.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="147"/>
        <source>Ask for the results folder and open its report in the web browser.</source>
        <translation>Спросить папку результатов и открыть её отчёт в браузере.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="150"/>
        <source>Show this help and exit.</source>
        <translation>Показать эту справку и выйти.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="151"/>
        <source>Show the version and exit.</source>
        <translation>Показать версию и выйти.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="174"/>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="155"/>
        <source>The question file (default: QWST.txt).</source>
        <translation>Файл вопросов (по умолчанию QWST.txt).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="62"/>
        <source>       ormivar --report &lt;DIR&gt; [--questions &lt;FILE&gt;] [--key &lt;FILE&gt;] [--sheets]
               [--pdf &lt;FILE&gt;] [--xlsx &lt;FILE&gt;] [--csv-separator &lt;SEP&gt;]
</source>
        <translation>               ormivar --report &lt;DIR&gt; [--questions &lt;FILE&gt;] [--key &lt;FILE&gt;] [--sheets]
                       [--pdf &lt;FILE&gt;] [--xlsx &lt;FILE&gt;] [--csv-separator &lt;SEP&gt;]
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="118"/>
        <source>With --report: the test&apos;s question file, to show the questions&apos; and variants&apos; words (matched by its SHA-256).</source>
        <translation>Вместе с --report: файл вопросов теста, чтобы показать слова вопросов и вариантов (узнаётся по SHA-256).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="122"/>
        <source>With --report: score every run again by this corrected question file; the records are not changed.</source>
        <translation>Вместе с --report: пересчитать каждое прохождение по исправленному файлу вопросов; записи не меняются.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="125"/>
        <source>With --html: add each pupil&apos;s answer sheet to the page.</source>
        <translation>Вместе с --html: добавить на страницу лист ответов каждого ученика.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="127"/>
        <source>With --report: write every pupil&apos;s answer sheet, one to an A4 page, to FILE.</source>
        <translation>Вместе с --report: записать листы ответов всех учеников, по листу А4 на ученика, в FILE (PDF).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="131"/>
        <source>With --report: also write the report as a workbook.</source>
        <translation>Вместе с --report: записать также отчёт книгой электронной таблицы в FILE (XLSX).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="134"/>
        <source>With --csv: separate the fields by SEP, &apos;,&apos; (default) or &apos;;&apos;.</source>
        <translation>Вместе с --csv: разделять поля знаком SEP: &apos;,&apos; (по умолчанию) или &apos;;&apos;.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="178"/>
        <source>Exit status 2: the command line was wrong.</source>
        <translation>Код выхода 2: ошибка в командной строке.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="181"/>
        <source>The teacher&apos;s guide (in Russian): %1</source>
        <translation>Руководство учителя: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="191"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="257"/>
        <location filename="../src/app/CommandLine.cpp" line="259"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="264"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="267"/>
        <location filename="../src/app/CommandLine.cpp" line="276"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="279"/>
        <source>the option %1 needs a DIR</source>
        <translation>для параметра %1 нужно указать DIR</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="282"/>
        <source>the option %1 needs a NUM</source>
        <translation>для параметра %1 нужно указать число NUM</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="285"/>
        <source>the option %1 needs &apos;marks&apos; or &apos;answers&apos;</source>
        <translation>для параметра %1 нужно указать «marks» или «answers»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="334"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="372"/>
        <source>--csv and --html go with --report &lt;DIR&gt;</source>
        <translation>--csv и --html задаются вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="376"/>
        <source>--%1 goes with --report &lt;DIR&gt;</source>
        <translation>--%1 задаётся вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="381"/>
        <source>--csv-separator takes &apos;,&apos; or &apos;;&apos;, not &apos;%1&apos;</source>
        <translation>--csv-separator принимает &apos;,&apos; или &apos;;&apos;, а не &apos;%1&apos;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="384"/>
        <source>--report and --report-browser take no question file, --check or --results</source>
        <translation>--report и --report-browser не сочетаются с файлом вопросов, --check и --results</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="390"/>
        <source>--pick, --shuffle-variants and --review go with a run, not with --report or --report-browser</source>
        <translation>--pick, --shuffle-variants и --review задаются для прохождения теста, а не с --report или --report-browser</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="401"/>
        <source>--pick needs a whole number from 1 up, not &apos;%1&apos;</source>
        <translation>для --pick нужно целое число от 1, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="412"/>
        <source>--review takes &apos;marks&apos; or &apos;answers&apos;, not &apos;%1&apos;</source>
        <translation>--review принимает «marks» или «answers», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Project1.cpp" line="49"/>
        <source>ormivar: the text could not be written: %1
</source>
        <translation>ormivar: текст не выведен: %1
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="417"/>
        <source>--report and --report-browser cannot be given together</source>
        <translation>--report и --report-browser нельзя задать вместе</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="423"/>
        <source>the option --%1 needs a %2</source>
        <translation>параметру --%1 нужно значение %2</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="100"/>
        <source>Keep the variants in the file&apos;s order, whatever the settings say.</source>
        <translation>Показывать варианты в порядке файла, что бы ни говорили настройки.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="394"/>
        <source>--shuffle-variants and --no-shuffle-variants cannot be given together</source>
        <translation>--shuffle-variants и --no-shuffle-variants нельзя указать вместе</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="478"/>
        <source>%1: the setting %2 is locked in %3</source>
        <translation>%1: параметр %2 закреплён в %3</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="70"/>
        <source>       ormivar --import &lt;BANK&gt; -o &lt;FILE&gt;
       ormivar --export &lt;FILE&gt; -o &lt;BANK&gt;
</source>
        <translation>               ormivar --import &lt;BANK&gt; -o &lt;FILE&gt;
               ormivar --export &lt;FILE&gt; -o &lt;BANK&gt;
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="137"/>
        <source>Convert a question bank in GIFT, Moodle XML or Aiken into a question file; what cannot be converted is listed by line.</source>
        <translation>Перевести банк вопросов в формате GIFT, Moodle XML или Aiken в файл вопросов; что перевести нельзя, перечисляется по строкам.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="141"/>
        <source>Convert a question file into GIFT, or Moodle XML for an -o name ending in .xml.</source>
        <translation>Перевести файл вопросов в формат GIFT, а если имя после -o кончается на .xml, в Moodle XML.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="144"/>
        <source>With --import or --export: the file to write; it must not exist yet.</source>
        <translation>С --import или --export: файл, который будет записан; его ещё не должно быть.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="356"/>
        <source>--import and --export take one file each, with -o &lt;FILE&gt; and no other option</source>
        <translation>--import и --export берут по одному файлу, с -o &lt;FILE&gt; и без других параметров</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="361"/>
        <source>--import, --export and -o need a FILE</source>
        <translation>после --import, --export и -o нужно имя файла</translation>
    </message>
</context>
</TS>
