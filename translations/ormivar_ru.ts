<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <source>       ormivar --check-lab
</source>
        <translation>               ormivar --check-lab
</translation>
    </message>
    <message>
        <source>Check this computer for a lesson: the settings files and their locks, the question file, the results folder or the class server; exit status 0 when it is ready.</source>
        <translation>Проверить этот компьютер перед уроком: файлы настроек и блокировку, файл вопросов, папку результатов или сервер класса; код выхода 0, если компьютер готов.</translation>
    </message>
    <message>
        <source>--check-lab takes no file and no other option: it checks what the settings files give</source>
        <translation>--check-lab не принимает ни файла, ни других параметров: он проверяет то, что задают файлы настроек</translation>
    </message>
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
        <source>       ormivar --edit [FILE]
</source>
        <translation>               ormivar --edit [FILE]
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="96"/>
        <source>Open the question file in the test editor; without FILE start a new test.</source>
        <translation>Открыть файл вопросов в редакторе тестов; без FILE начать новый тест.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="380"/>
        <source>--edit takes a question file and no other option</source>
        <translation>--edit берёт файл вопросов и никаких других параметров</translation>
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
        <location filename="../src/app/CommandLine.cpp" line="72"/>
        <source>       ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</source>
        <translation>               ormivar [--pick &lt;NUM&gt;] [--shuffle-variants] [--review marks|answers] [FILE]
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="76"/>
        <source>A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.</source>
        <translation>Тест по информатике для 10–11 классов с ограничением времени. Без FILE читает QWST.txt в текущей папке.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="189"/>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="87"/>
        <source>Play FILE as the intro clip; an empty FILE plays none.</source>
        <translation>Показать FILE как заставку; с пустым FILE заставки нет.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="90"/>
        <source>Check the question file and print every problem with its line; exit status 0 when it has no errors and a run goes through.</source>
        <translation>Проверить файл вопросов и вывести все ошибки с номерами строк; код выхода 0, если ошибок нет и тест проходится до конца.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="205"/>
        <source>Ask the pupil&apos;s name and class before question 1 and keep a record of every run in DIR.</source>
        <translation>Спросить у ученика фамилию, имя и класс перед первым вопросом и сохранять запись каждого прохождения в DIR.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="218"/>
        <source>Show NUM questions drawn at random from the file, each once; every run draws anew.</source>
        <translation>Показать NUM вопросов, выбранных из файла случайно, каждый по одному разу; при каждом прохождении выбор новый.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="235"/>
        <source>Show the variants of each question in a random order.</source>
        <translation>Показывать варианты ответа каждого вопроса в случайном порядке.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="254"/>
        <source>After the grade, let the pupil go through the questions again: &apos;marks&apos; shows which were right, &apos;answers&apos; also the correct variants; &apos;off&apos; turns off a review the settings ask for.</source>
        <translation>После оценки дать ученику разобрать вопросы: «marks» показывает, на какие он ответил верно, «answers» — ещё и верные варианты; «off» отменяет разбор, заданный в настройках.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="95"/>
        <source>Print the teacher&apos;s report of the records in DIR: the runs of each test and how each question worked.</source>
        <translation>Напечатать для учителя отчёт по записям в DIR: прохождения каждого теста и анализ каждого вопроса.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="100"/>
        <source>With --report: also write one row per run to FILE.</source>
        <translation>Вместе с --report: записать также по строке на прохождение в FILE (CSV).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="103"/>
        <source>With --report: also write the report as a web page.</source>
        <translation>Вместе с --report: записать также отчёт веб-страницей в FILE.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="149"/>
        <source>Ask for the results folder and open its report in the web browser.</source>
        <translation>Спросить папку результатов и открыть её отчёт в браузере.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="149"/>
        <source>As the desktop menu starts it: without FILE, QWST.txt here or else the installed sample test; a question file that is not there is named with its path.</source>
        <translation>Так программу запускает меню: без FILE — QWST.txt в текущей папке, а если его нет, установленный пример теста; файл вопросов, которого нет, называется с полным путём.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="153"/>
        <source>Show this help and exit.</source>
        <translation>Показать эту справку и выйти.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="155"/>
        <source>Show the version and exit.</source>
        <translation>Показать версию и выйти.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="192"/>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="173"/>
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
        <location filename="../src/app/CommandLine.cpp" line="70"/>
        <source>       ormivar --serve &lt;FILE&gt; --results &lt;DIR&gt; [--port &lt;NUM&gt;]
</source>
        <translation>               ormivar --serve &lt;FILE&gt; --results &lt;DIR&gt; [--port &lt;NUM&gt;]
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="106"/>
        <source>With --report: the test&apos;s question file, to show the questions&apos; and variants&apos; words (matched by its SHA-256).</source>
        <translation>Вместе с --report: файл вопросов теста, чтобы показать слова вопросов и вариантов (узнаётся по SHA-256).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="110"/>
        <source>With --report: score every run again by this corrected question file; the records are not changed.</source>
        <translation>Вместе с --report: пересчитать каждое прохождение по исправленному файлу вопросов; записи не меняются.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="114"/>
        <source>With --html: add each pupil&apos;s answer sheet to the page.</source>
        <translation>Вместе с --html: добавить на страницу лист ответов каждого ученика.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="117"/>
        <source>With --report: write every pupil&apos;s answer sheet, one to an A4 page, to FILE.</source>
        <translation>Вместе с --report: записать листы ответов всех учеников, по листу А4 на ученика, в FILE (PDF).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="120"/>
        <source>With --report: also write the report as a workbook.</source>
        <translation>Вместе с --report: записать также отчёт книгой электронной таблицы в FILE (XLSX).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="123"/>
        <source>With --csv: separate the fields by SEP, &apos;,&apos; (default) or &apos;;&apos;.</source>
        <translation>Вместе с --csv: разделять поля знаком SEP: &apos;,&apos; (по умолчанию) или &apos;;&apos;.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="142"/>
        <source>Serve the test in FILE to the pupils&apos; programs over the school network (HTTPS), scoring on this computer and writing every run into the --results folder; prints the address, the certificate&apos;s fingerprint and the lesson code, then serves until stopped.</source>
        <translation>Раздавать тест из FILE программам учеников по сети школы (HTTPS): баллы считаются на этом компьютере, каждая попытка записывается в папку --results; в начале выводит адрес, отпечаток сертификата и код урока, затем работает, пока его не остановят.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="196"/>
        <source>Exit status 2: the command line was wrong.</source>
        <translation>Код выхода 2: ошибка в командной строке.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="199"/>
        <source>The teacher&apos;s guide (in Russian): %1</source>
        <translation>Руководство учителя: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="209"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="275"/>
        <location filename="../src/app/CommandLine.cpp" line="277"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="282"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="285"/>
        <location filename="../src/app/CommandLine.cpp" line="293"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="300"/>
        <location filename="../src/app/Settings.cpp" line="207"/>
        <source>the option %1 needs a DIR</source>
        <translation>для параметра %1 нужно указать DIR</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="220"/>
        <location filename="../src/app/Settings.cpp" line="363"/>
        <location filename="../src/app/Settings.cpp" line="408"/>
        <source>the option %1 needs a NUM</source>
        <translation>для параметра %1 нужно указать число NUM</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="258"/>
        <source>the option %1 needs &apos;marks&apos; or &apos;answers&apos;</source>
        <translation>для параметра %1 нужно указать «marks» или «answers»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="372"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="455"/>
        <source>--csv and --html go with --report &lt;DIR&gt;</source>
        <translation>--csv и --html задаются вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="432"/>
        <source>--%1 goes with --report &lt;DIR&gt;</source>
        <translation>--%1 задаётся вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="437"/>
        <source>--csv-separator takes &apos;,&apos; or &apos;;&apos;, not &apos;%1&apos;</source>
        <translation>--csv-separator принимает &apos;,&apos; или &apos;;&apos;, а не &apos;%1&apos;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="457"/>
        <source>--report and --report-browser take no question file, --check or --results</source>
        <translation>--report и --report-browser не сочетаются с файлом вопросов, --check и --results</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="468"/>
        <source>--pick, --shuffle-variants and --review go with a run, not with --report or --report-browser</source>
        <translation>--pick, --shuffle-variants и --review задаются для прохождения теста, а не с --report или --report-browser</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="221"/>
        <source>--pick needs a whole number from 0 up, not &apos;%1&apos;</source>
        <translation>для --pick нужно целое число от 0, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="477"/>
        <source>How a typed answer is compared: &apos;exact&apos; (the default) or &apos;forgiving&apos;, which also reads the letter yo as ye, and typographic quotes and dashes as the keyboard&apos;s.</source>
        <translation>Как сравнивать введённый ответ: «exact» (как есть, по умолчанию) или «forgiving»: ещё и «ё» как «е», типографские кавычки и тире как набранные с клавиатуры.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="481"/>
        <source>the option %1 needs &apos;exact&apos; or &apos;forgiving&apos;</source>
        <translation>параметру %1 нужно значение «exact» или «forgiving»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="482"/>
        <source>--typed-answers takes &apos;exact&apos; or &apos;forgiving&apos;, not &apos;%1&apos;</source>
        <translation>--typed-answers принимает «exact» или «forgiving», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="500"/>
        <source>Show the whole window larger, as one: 1 (the default), 1.25, 1.5, 2, or &apos;auto&apos;, the largest of them the screen takes.</source>
        <translation>Показать всё окно крупнее, целиком: 1 (по умолчанию), 1.25, 1.5, 2 или «auto» — наибольший из них, какой помещается на экране.</translation>
    </message>
    <message>
        <source>Show the window on a full-screen background of its colour, above other windows, and count in the record each time the pupil switches away during a run.</source>
        <translation>Показать окно на фоне его цвета во весь экран, поверх других окон, и записывать, сколько раз ученик переключался на другое окно во время теста.</translation>
    </message>
    <message>
        <source>Show the window as it is, whatever the settings say.</source>
        <translation>Показать окно как обычно, что бы ни было в настройках.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="503"/>
        <source>the option %1 needs a FACTOR</source>
        <translation>параметру %1 нужен множитель</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="504"/>
        <source>--scale takes 1, 1.25, 1.5, 2 or &apos;auto&apos;, not &apos;%1&apos;</source>
        <translation>--scale принимает 1, 1.25, 1.5, 2 или auto, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="525"/>
        <source>The window&apos;s colours: &apos;standard&apos; (the default) or &apos;contrast&apos;, its red and yellow texts darker, easier to read.</source>
        <translation>Цвета окна: «standard» (обычные, по умолчанию) или «contrast»: красные и жёлтые надписи темнее, их легче читать.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="528"/>
        <source>the option %1 needs &apos;standard&apos; or &apos;contrast&apos;</source>
        <translation>параметру %1 нужно значение «standard» или «contrast»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="529"/>
        <source>--colors takes &apos;standard&apos; or &apos;contrast&apos;, not &apos;%1&apos;</source>
        <translation>--colors принимает «standard» или «contrast», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="259"/>
        <source>--review takes &apos;marks&apos; or &apos;answers&apos;, not &apos;%1&apos;</source>
        <translation>--review принимает «marks» или «answers», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Project1.cpp" line="42"/>
        <source>ormivar: the text could not be written: %1
</source>
        <translation>ormivar: текст не выведен: %1
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="508"/>
        <source>--report and --report-browser cannot be given together</source>
        <translation>--report и --report-browser нельзя задать вместе</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="514"/>
        <source>the option --%1 needs a %2</source>
        <translation>параметру --%1 нужно значение %2</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="236"/>
        <source>Keep the variants in the file&apos;s order, whatever the settings say.</source>
        <translation>Показывать варианты в порядке файла, что бы ни говорили настройки.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="476"/>
        <source>--shuffle-variants and --no-shuffle-variants cannot be given together</source>
        <translation>--shuffle-variants и --no-shuffle-variants нельзя указать вместе</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="67"/>
        <source>       ormivar --import &lt;BANK&gt; -o &lt;FILE&gt;
       ormivar --export &lt;FILE&gt; -o &lt;BANK&gt;
</source>
        <translation>               ormivar --import &lt;BANK&gt; -o &lt;FILE&gt;
               ormivar --export &lt;FILE&gt; -o &lt;BANK&gt;
</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="131"/>
        <source>Convert a question bank in GIFT, Moodle XML or Aiken into a question file; what cannot be converted is listed by line.</source>
        <translation>Перевести банк вопросов в формате GIFT, Moodle XML или Aiken в файл вопросов; что перевести нельзя, перечисляется по строкам.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="135"/>
        <source>Convert a question file into GIFT, or Moodle XML for an -o name ending in .xml.</source>
        <translation>Перевести файл вопросов в формат GIFT, а если имя после -o кончается на .xml, в Moodle XML.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="139"/>
        <source>With --import or --export: the file to write; it must not exist yet.</source>
        <translation>С --import или --export: файл, который будет записан; его ещё не должно быть.</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="396"/>
        <source>--import and --export take one file each, with -o &lt;FILE&gt; and no other option</source>
        <translation>--import и --export берут по одному файлу, с -o &lt;FILE&gt; и без других параметров</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="401"/>
        <source>--import, --export and -o need a FILE</source>
        <translation>после --import, --export и -o нужно имя файла</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="275"/>
        <source>The time for the whole test, e.g. &apos;10 min&apos; (&apos;s&apos;, &apos;min&apos;, &apos;h&apos;), where the question file sets none.</source>
        <translation>Время на весь тест, например «10 мин» (с, мин, ч), если файл вопросов не задаёт своё.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="277"/>
        <location filename="../src/app/Settings.cpp" line="293"/>
        <location filename="../src/app/Settings.cpp" line="380"/>
        <source>the option %1 needs a time</source>
        <translation>для параметра %1 нужно время</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="278"/>
        <source>--time-per-test takes a time such as &apos;10 min&apos;, not &apos;%1&apos;</source>
        <translation>для --time-per-test нужно время вроде «10 мин», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="291"/>
        <source>The time for each question, e.g. &apos;45 s&apos;; the questions share one budget.</source>
        <translation>Время на каждый вопрос, например «45 с»; время на все вопросы общее.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="294"/>
        <source>--time-per-question takes a time such as &apos;45 s&apos;, not &apos;%1&apos;</source>
        <translation>для --time-per-question нужно время вроде «45 с», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="308"/>
        <source>How answers score: &apos;per_variant&apos; (a point a box), &apos;per_question&apos; (4 or 0) or &apos;deduction&apos; (partial credit, wrong ticks deducted).</source>
        <translation>Как считаются баллы: «по вариантам» (балл за каждый вариант), «по вопросам» (4 или 0) или «с вычетом» (доля за верные, вычет за неверные).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="311"/>
        <source>the option %1 needs a scoring</source>
        <translation>для параметра %1 нужно правило оценивания</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="312"/>
        <source>--scoring takes &apos;per_variant&apos;, &apos;per_question&apos; or &apos;deduction&apos;, not &apos;%1&apos;</source>
        <translation>для --scoring нужно «по вариантам», «по вопросам» или «с вычетом», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="322"/>
        <source>The percentages above which 3, 4 and 5 are given, e.g. &apos;50 70 90&apos;.</source>
        <translation>Проценты, выше которых ставятся 3, 4 и 5, например «50 70 90».</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="324"/>
        <source>the option %1 needs three percentages</source>
        <translation>для параметра %1 нужны три процента</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="325"/>
        <source>--grades takes three rising percentages such as &apos;50 70 90&apos;, not &apos;%1&apos;</source>
        <translation>для --grades нужны три растущих процента вроде «50 70 90», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="338"/>
        <source>When the time runs out, score the question on screen as it stands.</source>
        <translation>Когда время вышло, засчитать вопрос на экране как есть.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="340"/>
        <source>Leave the question on screen unscored when the time runs out.</source>
        <translation>Когда время вышло, не засчитывать вопрос на экране.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="361"/>
        <source>With --serve: the port to serve on (default 8443; 0: any free one, printed at the start).</source>
        <translation>С --serve: порт сервера (по умолчанию 8443; 0 — любой свободный, он выводится в начале).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="364"/>
        <source>--port takes a port number from 0 to 65535, not &apos;%1&apos;</source>
        <translation>--port принимает номер порта от 0 до 65535, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="378"/>
        <source>With --serve: how long after a run&apos;s time an answer still counts, e.g. &apos;30 s&apos; (the default).</source>
        <translation>С --serve: сколько ещё после конца времени засчитывается ответ, например «30 с» (по умолчанию).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="381"/>
        <source>--serve-grace takes a time such as &apos;30 s&apos;, not &apos;%1&apos;</source>
        <translation>--serve-grace принимает время, например «30 с», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="405"/>
        <source>With --serve: how many times a pupil (the same name and class) may begin the test; 0: no limit (the default).</source>
        <translation>С --serve: сколько раз ученик (то же имя и класс) может начать тест; 0 — без ограничения (по умолчанию).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="409"/>
        <source>--serve-attempts needs a whole number from 0 up, not &apos;%1&apos;</source>
        <translation>--serve-attempts принимает целое число от 0, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="474"/>
        <source>With --serve: how many runs one computer may begin in a lesson, whatever names are typed (default 2; 0: no limit).</source>
        <translation>С --serve: сколько раз за урок можно начать тест с одного компьютера, под любыми именами (по умолчанию 2; 0 — без ограничения).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="600"/>
        <source>With --serve: the days a finished lesson&apos;s state is kept on this computer (default 400); older ones are removed at the start, 0 removes all. The records stay in the results folders.</source>
        <translation>С --serve: сколько дней хранить на этом компьютере ход законченного урока (по умолчанию 400); более старые удаляются при запуске, 0 удаляет все. Записи остаются в папках результатов.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="604"/>
        <source>the option %1 needs a number of DAYS</source>
        <translation>для параметра %1 нужно число дней</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="605"/>
        <source>--serve-keep-days needs a whole number from 0 up, not &apos;%1&apos;</source>
        <translation>--serve-keep-days принимает целое число от 0, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="480"/>
        <source>--serve-per-pc needs a whole number from 0 up, not &apos;%1&apos;</source>
        <translation>--serve-per-pc принимает целое число от 0, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="492"/>
        <source>With --serve: the one address of this computer to serve on, e.g. 192.168.1.10 (default: every one).</source>
        <translation>С --serve: единственный адрес этого компьютера, на котором работать, например 192.168.1.10 (по умолчанию — все).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="494"/>
        <source>the option %1 needs an ADDRESS</source>
        <translation>для параметра %1 нужно указать адрес ADDRESS</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="495"/>
        <source>--listen takes an IP address such as 192.168.1.10, not &apos;%1&apos;</source>
        <translation>--listen принимает IP-адрес, например 192.168.1.10, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="600"/>
        <source>With --serve: the class list, one &apos;Surname Name; Class&apos; a line (text or CSV, UTF-8 or Windows-1251); only its pupils begin, each picking their name.</source>
        <translation>С --serve: список класса, в строке «Фамилия Имя; Класс» (текст или CSV, в UTF-8 или в кодировке 1251); тест начинают только ученики из него, каждый выбирает себя из списка.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="600"/>
        <source>--roster takes the class list&apos;s file, not &apos;%1&apos;</source>
        <translation>--roster принимает файл со списком класса, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="600"/>
        <source>With --serve and --roster: a four-digit personal code for each pupil, printed as slips to cut (a PDF), asked with the name.</source>
        <translation>С --serve и --roster: личный код из четырёх цифр для каждого ученика, карточки для разрезания (PDF); код спрашивается вместе с именем.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="600"/>
        <source>No personal codes: the name alone (the default).</source>
        <translation>Без личных кодов: только имя (по умолчанию).</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="423"/>
        <source>With --serve: &apos;local&apos; (the default) opens the live page only on this computer, &apos;lan&apos; from any.</source>
        <translation>С --serve: «local» (по умолчанию) — страница урока открывается только на этом компьютере, «lan» — с любого.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="425"/>
        <source>the option %1 needs &apos;local&apos; or &apos;lan&apos;</source>
        <translation>для параметра %1 нужно указать «local» или «lan»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="426"/>
        <source>--serve-page takes &apos;local&apos; or &apos;lan&apos;, not &apos;%1&apos;</source>
        <translation>--serve-page принимает «local» или «lan», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="126"/>
        <source>With --report: which of a pupil&apos;s attempts at a test count in the tables and the analysis: &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos; (the default; each attempt is numbered).</source>
        <translation>С --report: какие попытки ученика в одном тесте учитывать в таблицах и анализе: «первая», «последняя», «лучшая» или «все» (по умолчанию; каждая попытка пронумерована).</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="296"/>
        <source>the option %1 needs &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos;</source>
        <translation>для параметра %1 нужно «первая», «последняя», «лучшая» или «все»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="413"/>
        <source>%1 goes with --serve &lt;FILE&gt;</source>
        <translation>%1 задаётся вместе с --serve &lt;FILE&gt;</translation>
    </message>
    <message>
        <source>The report of the runs in the school&apos;s archive, as the report of a folder holding them; with --from and --to &lt;DATE&gt; (YYYY-MM-DD, both included), --class &lt;CLASS&gt; and --test &lt;TEST&gt; (its file&apos;s name or SHA-256) only those.</source>
        <translation>Отчёт по прохождениям из школьного архива — такой же, как по папке с ними; с --from и --to &lt;DATE&gt; (ГГГГ-ММ-ДД, оба дня включительно), --class &lt;CLASS&gt; и --test &lt;TEST&gt; (имя файла теста или его SHA-256) — только по этим.</translation>
    </message>
    <message>
        <source>--%1 goes with --report --archive &lt;URL&gt;</source>
        <translation>--%1 задаётся вместе с --report --archive &lt;URL&gt;</translation>
    </message>
    <message>
        <source>--%1 takes a date such as 2027-01-31, not &apos;%2&apos;</source>
        <translation>--%1 ожидает дату вида 2027-01-31, а не «%2»</translation>
    </message>
    <message>
        <source>--import-results takes --archive &lt;URL&gt; and no other option</source>
        <translation>--import-results задаётся только с --archive &lt;URL&gt;, без других параметров</translation>
    </message>
    <message>
        <source>the option --import-results needs a DIR</source>
        <translation>для параметра --import-results нужно указать DIR</translation>
    </message>
    <message>
        <source>With --archive: load the records of the results folder DIR into the archive; a record already there is stored once, and what is skipped is named.</source>
        <translation>Вместе с --archive: загрузить в архив записи папки результатов DIR; запись, которая уже есть в архиве, хранится в нём один раз, пропущенное называется.</translation>
    </message>
    <message>
        <source>--init takes --archive &lt;URL&gt; and no other option</source>
        <translation>--init задаётся только с --archive &lt;URL&gt;, без других параметров</translation>
    </message>
    <message>
        <source>With --archive: create the archive&apos;s tables in the database, or bring them up to this version; changes nothing when they are.</source>
        <translation>Вместе с --archive: создать таблицы архива в базе данных или обновить их до этой версии; если они уже такие, ничего не меняет.</translation>
    </message>
    <message>
        <source>Also write every run&apos;s record into the school&apos;s PostgreSQL archive at URL (postgresql://…); records wait on this computer while it cannot be reached.</source>
        <translation>Записывать каждое прохождение ещё и в школьный архив PostgreSQL по адресу URL (postgresql://…); пока архив недоступен, записи ждут на этом компьютере.</translation>
    </message>
    <message>
        <source>--archive takes a URL such as postgresql://USER@HOST/DB, not &apos;%1&apos;</source>
        <translation>--archive ожидает адрес вида postgresql://USER@HOST/DB, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="422"/>
        <source>--serve takes its FILE, --results &lt;DIR&gt; and the test&apos;s settings only</source>
        <translation>--serve принимает только свой FILE, --results &lt;DIR&gt; и настройки теста</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="427"/>
        <source>the option --serve needs a FILE</source>
        <translation>для параметра --serve нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="444"/>
        <source>--attempts goes with --report &lt;DIR&gt;</source>
        <translation>--attempts задаётся вместе с --report &lt;DIR&gt;</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="448"/>
        <source>--attempts takes &apos;first&apos;, &apos;last&apos;, &apos;best&apos; or &apos;all&apos;, not &apos;%1&apos;</source>
        <translation>для --attempts нужно «первая», «последняя», «лучшая» или «все», а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="480"/>
        <source>%1 and %2 cannot be given together</source>
        <translation>%1 и %2 нельзя указать вместе</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="545"/>
        <source>a class server needs its certificate&apos;s pin: %1 (or %2) is not set</source>
        <translation>классному серверу нужен отпечаток его сертификата: %1 (или %2) не задан</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="361"/>
        <source>Take the test from the teacher&apos;s class server at URL (https://HOST:PORT, as --serve prints it); the pupil also types the lesson code. Needs --server-pin.</source>
        <translation>Брать тест с классного сервера учителя по адресу URL (https://HOST:PORT, как его печатает --serve); ученик вводит ещё и код урока. Нужен --server-pin.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="364"/>
        <source>the option %1 needs a URL</source>
        <translation>для параметра %1 нужно указать адрес URL</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="365"/>
        <source>--server takes an address such as https://HOST:PORT, not &apos;%1&apos;</source>
        <translation>--server принимает адрес вида https://HOST:PORT, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="378"/>
        <source>The class server&apos;s certificate fingerprint, SHA256:… as --serve prints it; any other server is refused.</source>
        <translation>Отпечаток сертификата классного сервера, SHA256:…, как его печатает --serve; любой другой сервер отвергается.</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="381"/>
        <source>the option %1 needs a PIN</source>
        <translation>для параметра %1 нужно указать отпечаток PIN</translation>
    </message>
    <message>
        <location filename="../src/app/Settings.cpp" line="382"/>
        <source>--server-pin takes SHA256: and 64 hexadecimal digits, not &apos;%1&apos;</source>
        <translation>--server-pin принимает SHA256: и 64 шестнадцатеричные цифры, а не «%1»</translation>
    </message>
    <message>
        <location filename="../src/app/CommandLine.cpp" line="76"/>
        <source>       ormivar --server &lt;URL&gt; --server-pin &lt;PIN&gt;
</source>
        <translation>               ormivar --server &lt;URL&gt; --server-pin &lt;PIN&gt;
</translation>
    </message>
</context>
</TS>
