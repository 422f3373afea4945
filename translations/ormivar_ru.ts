<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/CommandLine.cpp" line="55"/>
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
        <location filename="../src/CommandLine.cpp" line="58"/>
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
        <location filename="../src/CommandLine.cpp" line="62"/>
        <source>       ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</source>
        <translation>               ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="66"/>
        <source>A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.</source>
        <translation>Тест по информатике для 10–11 классов с ограничением времени. Без FILE читает QWST.txt в текущей папке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="141"/>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="77"/>
        <source>Play FILE as the intro clip; an empty FILE plays none.</source>
        <translation>Показать FILE как заставку; с пустым FILE заставки нет.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="80"/>
        <source>Check the question file and print every problem with its line; exit status 0 when it has no errors and a run goes through.</source>
        <translation>Проверить файл вопросов и вывести все ошибки с номерами строк; код выхода 0, если ошибок нет и тест проходится до конца.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="200"/>
        <source>Ask the pupil&apos;s name and class before question 1 and keep a record of every run in DIR.</source>
        <translation>Спросить у ученика фамилию, имя и класс перед первым вопросом и сохранять запись каждого прохождения в DIR.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="213"/>
        <source>Show NUM questions drawn at random from the file, each once; every run draws anew.</source>
        <translation>Показать NUM вопросов, выбранных из файла случайно, каждый по одному разу; при каждом прохождении выбор новый.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="230"/>
        <source>Show the variants of each question in a random order.</source>
        <translation>Показывать варианты ответа каждого вопроса в случайном порядке.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="249"/>
        <source>After the grade, let the pupil go through the questions again: &apos;marks&apos; shows which were right, &apos;answers&apos; also the correct variants; &apos;off&apos; turns off a review the settings ask for.</source>
        <translation>После оценки дать ученику разобрать вопросы: «marks» показывает, на какие он ответил верно, «answers» — ещё и верные варианты; «off» отменяет разбор, заданный в настройках.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="270"/>
        <source>The time for the whole test, e.g. &apos;10 min&apos; (&apos;s&apos;, &apos;min&apos;, &apos;h&apos;), where the question file sets none.</source>
        <translation>Время на весь тест, например «10 мин» (с, мин, ч), если файл вопросов не задаёт своё.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="272"/>
        <location filename="../src/Settings.cpp" line="288"/>
        <source>the option %1 needs a time</source>
        <translation>для параметра %1 нужно время</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="273"/>
        <source>--time-per-test takes a time such as &apos;10 min&apos;, not &apos;%1&apos;</source>
        <translation>для --time-per-test нужно время вроде «10 мин», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="286"/>
        <source>The time for each question, e.g. &apos;45 s&apos;; the questions share one budget.</source>
        <translation>Время на каждый вопрос, например «45 с»; время на все вопросы общее.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="289"/>
        <source>--time-per-question takes a time such as &apos;45 s&apos;, not &apos;%1&apos;</source>
        <translation>для --time-per-question нужно время вроде «45 с», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="303"/>
        <source>How answers score: &apos;per_variant&apos; (a point a box), &apos;per_question&apos; (4 or 0) or &apos;deduction&apos; (partial credit, wrong ticks deducted).</source>
        <translation>Как считаются баллы: «по вариантам» (балл за каждый вариант), «по вопросам» (4 или 0) или «с вычетом» (доля за верные, вычет за неверные).</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="306"/>
        <source>the option %1 needs a scoring</source>
        <translation>для параметра %1 нужно правило оценивания</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="307"/>
        <source>--scoring takes &apos;per_variant&apos;, &apos;per_question&apos; or &apos;deduction&apos;, not &apos;%1&apos;</source>
        <translation>для --scoring нужно «по вариантам», «по вопросам» или «с вычетом», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="317"/>
        <source>The percentages above which 3, 4 and 5 are given, e.g. &apos;50 70 90&apos;.</source>
        <translation>Проценты, выше которых ставятся 3, 4 и 5, например «50 70 90».</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="319"/>
        <source>the option %1 needs three percentages</source>
        <translation>для параметра %1 нужны три процента</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="320"/>
        <source>--grades takes three rising percentages such as &apos;50 70 90&apos;, not &apos;%1&apos;</source>
        <translation>для --grades нужны три растущих процента вроде «50 70 90», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="333"/>
        <source>When the time runs out, score the question on screen as it stands.</source>
        <translation>Когда время вышло, засчитать вопрос на экране как есть.</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="335"/>
        <source>Leave the question on screen unscored when the time runs out.</source>
        <translation>Когда время вышло, не засчитывать вопрос на экране.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="85"/>
        <source>Print the teacher&apos;s report of the records in DIR: the runs of each test and how each question worked.</source>
        <translation>Напечатать для учителя отчёт по записям в DIR: прохождения каждого теста и анализ каждого вопроса.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="90"/>
        <source>With --report: also write one row per run to FILE.</source>
        <translation>Вместе с --report: записать также по строке на прохождение в FILE (CSV).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="93"/>
        <source>With --report: also write the report as a web page.</source>
        <translation>Вместе с --report: записать также отчёт веб-страницей в FILE.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="101"/>
        <source>Ask for the results folder and open its report in the web browser.</source>
        <translation>Спросить папку результатов и открыть её отчёт в браузере.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="105"/>
        <source>Show this help and exit.</source>
        <translation>Показать эту справку и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="107"/>
        <source>Show the version and exit.</source>
        <translation>Показать версию и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="144"/>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="125"/>
        <source>The question file (default: QWST.txt).</source>
        <translation>Файл вопросов (по умолчанию QWST.txt).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="96"/>
        <source>With --report: which of a pupil&apos;s attempts at a test count in the tables and the analysis: &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos; (the default; each attempt is numbered).</source>
        <translation>С --report: какие попытки ученика в одном тесте учитывать в таблицах и анализе: «первая», «последняя», «лучшая» или «все» (по умолчанию; каждая попытка пронумерована).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="148"/>
        <source>Exit status 2: the command line was wrong.</source>
        <translation>Код выхода 2: ошибка в командной строке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="151"/>
        <source>The teacher&apos;s guide (in Russian): %1</source>
        <translation>Руководство учителя: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="161"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="227"/>
        <location filename="../src/CommandLine.cpp" line="229"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="234"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="237"/>
        <location filename="../src/CommandLine.cpp" line="241"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="244"/>
        <source>the option %1 needs &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos;</source>
        <translation>для параметра %1 нужно «первая», «последняя», «лучшая» или «все»</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="248"/>
        <location filename="../src/Settings.cpp" line="202"/>
        <source>the option %1 needs a DIR</source>
        <translation>для параметра %1 нужно указать DIR</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="215"/>
        <source>the option %1 needs a NUM</source>
        <translation>для параметра %1 нужно указать число NUM</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="253"/>
        <source>the option %1 needs &apos;marks&apos; or &apos;answers&apos;</source>
        <translation>для параметра %1 нужно указать «marks» или «answers»</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="306"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="324"/>
        <source>--attempts goes with --report &lt;DIR&gt;</source>
        <translation>--attempts задаётся вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="328"/>
        <source>--attempts takes &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos;, not &apos;%1&apos;</source>
        <translation>для --attempts нужно «первая», «последняя», «лучшая» или «все», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="335"/>
        <source>--csv and --html go with --report &lt;DIR&gt;</source>
        <translation>--csv и --html задаются вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="337"/>
        <source>--report and --report-browser take no question file, --check or --results</source>
        <translation>--report и --report-browser не сочетаются с файлом вопросов, --check и --results</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="348"/>
        <source>--pick, --shuffle-variants and --review go with a run, not with --report or --report-browser</source>
        <translation>--pick, --shuffle-variants и --review задаются для прохождения теста, а не с --report или --report-browser</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="216"/>
        <source>--pick needs a whole number from 1 up, not &apos;%1&apos;</source>
        <translation>для --pick нужно целое число от 1, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="254"/>
        <source>--review takes &apos;marks&apos; or &apos;answers&apos;, not &apos;%1&apos;</source>
        <translation>--review принимает «marks» или «answers», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="388"/>
        <source>--report and --report-browser cannot be given together</source>
        <translation>--report и --report-browser нельзя задать вместе</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="393"/>
        <source>the option --%1 needs a %2</source>
        <translation>параметру --%1 нужно значение %2</translation>
    </message>
    <message>
        <location filename="../src/Settings.cpp" line="231"/>
        <source>Keep the variants in the file&apos;s order, whatever the settings say.</source>
        <translation>Показывать варианты в порядке файла, что бы ни говорили настройки.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="356"/>
        <source>--shuffle-variants and --no-shuffle-variants cannot be given together</source>
        <translation>--shuffle-variants и --no-shuffle-variants нельзя указать вместе</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="360"/>
        <source>%1 and %2 cannot be given together</source>
        <translation>%1 и %2 нельзя указать вместе</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="441"/>
        <source>%1: the setting %2 is locked in %3</source>
        <translation>%1: параметр %2 закреплён в %3</translation>
    </message>
</context>
</TS>
