<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/CommandLine.cpp" line="11"/>
        <source>Usage: ormivar [--intro &lt;FILE&gt;] [FILE]
       ormivar --check [FILE]
       ormivar --help | --version

A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the current folder.

Options:
  --intro &lt;FILE&gt;  Play FILE as the intro clip; an empty FILE plays none.
  --check         Check the question file and print every problem with its line;
                  exit status 0 when a run goes through, 1 when it does not.
  -h, --help      Show this help and exit.
  -v, --version   Show the version and exit.

Arguments:
  FILE            The question file (default: QWST.txt).

Exit status 2: the command line was wrong.
</source>
        <translation>Использование: ormivar [--intro &lt;ФАЙЛ&gt;] [ФАЙЛ]
               ormivar --check [ФАЙЛ]
               ormivar --help | --version

Тест по информатике для 10–11 классов с ограничением времени. Без ФАЙЛА
читает QWST.txt в текущей папке.

Параметры:
  --intro &lt;ФАЙЛ&gt;  Показать ФАЙЛ как заставку; с пустым ФАЙЛОМ заставки нет.
  --check         Проверить файл вопросов и вывести все ошибки с номерами
                  строк; код выхода 0, если тест проходится до конца, и 1,
                  если нет.
  -h, --help      Показать эту справку и выйти.
  -v, --version   Показать версию и выйти.

Аргументы:
  ФАЙЛ            Файл вопросов (по умолчанию QWST.txt).

Код выхода 2: ошибка в командной строке.
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="38"/>
        <source>ormivar: %1
Try &apos;ormivar --help&apos; for more information.
</source>
        <translation>ormivar: %1
Справка по параметрам: «ormivar --help».
</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="104"/>
        <location filename="../src/CommandLine.cpp" line="106"/>
        <source>unknown option: %1</source>
        <translation>неизвестный параметр: %1</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="111"/>
        <source>the option %1 takes no value</source>
        <translation>параметр %1 не принимает значения</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="114"/>
        <source>the option %1 needs a FILE</source>
        <translation>для параметра %1 нужно указать ФАЙЛ</translation>
    </message>
    <message>
        <location filename="../src/CommandLine.cpp" line="139"/>
        <source>unexpected argument: %1</source>
        <translation>лишний аргумент: %1</translation>
    </message>
</context>
</TS>
