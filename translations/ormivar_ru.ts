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
        <location filename="../src/CommandLine.cpp" line="44"/>
        <source>A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.</source>
        <translation>Тест по информатике для 10–11 классов с ограничением времени. Без FILE читает QWST.txt в текущей папке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="50"/>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="53"/>
        <source>Play FILE as the intro clip; an empty FILE plays none.</source>
        <translation>Показать FILE как заставку; с пустым FILE заставки нет.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="56"/>
        <source>Check the question file and print every problem with its line; exit status 0 when it has no errors and a run goes through.</source>
        <translation>Проверить файл вопросов и вывести все ошибки с номерами строк; код выхода 0, если ошибок нет и тест проходится до конца.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="61"/>
        <source>Show this help and exit.</source>
        <translation>Показать эту справку и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="63"/>
        <source>Show the version and exit.</source>
        <translation>Показать версию и выйти.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="65"/>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="68"/>
        <source>The question file (default: QWST.txt).</source>
        <translation>Файл вопросов (по умолчанию QWST.txt).</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="71"/>
        <source>Exit status 2: the command line was wrong.</source>
        <translation>Код выхода 2: ошибка в командной строке.</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="80"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="146"/>
        <location filename="../src/CommandLine.cpp" line="148"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="153"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="156"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать FILE</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="181"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
</context>
</TS>
