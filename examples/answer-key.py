#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Answer key of the sample test: computes every question's answer and checks QWST.txt against it.

Usage: answer-key.py [QWST.txt]   (default: QWST.txt beside this script)

For each question a function computes which variants are correct (it runs the
code shown, works out the mask, the file size, the truth table...) and the
variants marked "+" in the file must be exactly those. The file must also keep
to the form a run needs: Windows-1251, CR LF, four variants, lines that fit the
panel, and exactly half of all variants correct, so that ticking nothing or
ticking everything both give 50 %, a 2. Exit status 0 when all holds, 1 if not.
"""

import contextlib
import io
import ipaddress
import itertools
import re
import sys
from fractions import Fraction
from pathlib import Path

MAX_TEXT_LINES = 8  # the panel has eight labels
MAX_TEXT_WIDTH = 95  # characters; longer lines run past the panel's edge
MAX_VARIANT_WIDTH = 40  # characters; longer variants are cut at the box's edge
KEYWORD_LINES = {"#", "EXIT", "END."}


class FileError(Exception):
    pass


# --- reading the file ------------------------------------------------------


def read_questions(path):
    data = Path(path).read_bytes()
    if not data.endswith(b"\r\n"):
        raise FileError("the last line does not end in CR LF")
    raw_lines = data[:-2].split(b"\r\n")
    for n, raw in enumerate(raw_lines, 1):
        if b"\r" in raw or b"\n" in raw:
            raise FileError(f"line {n}: a line end other than CR LF")
    try:
        data.decode("utf-8")
        raise FileError("the file is valid UTF-8; the program would not read it as Windows-1251")
    except UnicodeDecodeError:
        pass
    lines = [raw.decode("cp1251") for raw in raw_lines]  # strict: fails on bytes cp1251 lacks

    questions = []
    pos = 0

    def take(expected=None):
        nonlocal pos
        if pos >= len(lines):
            raise FileError(f"the file ends at line {pos}, expected {expected or 'a line'}")
        line = lines[pos]
        pos += 1
        if expected is not None and line != expected:
            raise FileError(f"line {pos}: expected {expected!r}, found {line!r}")
        return line

    while True:
        line = take()
        if line == "EXIT":
            break
        if line != "#":
            raise FileError(f"line {pos}: expected '#' or 'EXIT', found {line!r}")
        start = pos
        take("QWST:")
        text = []
        while (line := take()) != "END.":
            if line in KEYWORD_LINES or line in ("QWST:", "GOTHIC:"):
                raise FileError(f"line {pos}: keyword {line!r} inside the question text")
            text.append(line)
        take("GOTHIC:")
        variants = []
        while (mark := take()) != "END.":
            variant = take()
            if variant in KEYWORD_LINES:
                raise FileError(f"line {pos}: variant text {variant!r} is a keyword line")
            variants.append((mark == "+", variant))
        questions.append({"line": start, "text": text, "variants": variants})
    if pos != len(lines):
        raise FileError(f"line {pos + 1}: lines after EXIT")
    return questions


# --- helpers the questions use ---------------------------------------------


class TextChanged(Exception):
    """The question's text no longer says what its key computes with."""


def need(text, *fragments):
    joined = "\n".join(text)
    for f in fragments:
        if f not in joined:
            raise TextChanged(f"the text no longer says {f!r}")


def find(pattern, text):
    m = re.search(pattern, "\n".join(text))
    if not m:
        raise TextChanged(f"the text has nothing like {pattern!r}")
    return m


def only(value, variants):
    """The variant that is this value, written plainly."""
    return {v for v in variants if v == str(value)}


def number(s):
    """A number as the pupil reads it: 16384, 2^14, 78,75."""
    s = s.strip()
    if m := re.fullmatch(r"(\d+)\^(\d+)", s):
        return int(m[1]) ** int(m[2])
    if re.fullmatch(r"-?\d+(,\d+)?", s):
        return Fraction(s.replace(",", "."))
    raise ValueError(f"not a number: {s!r}")


UNIT_BITS = {"бит": 1, "байт": 8, "Кбайт": 8 * 1024, "Мбайт": 8 * 1024 * 1024}


def bits(s):
    """An amount of information such as '78,75 Кбайт' in bits (1 Кбайт = 1024 байт)."""
    value, unit = s.rsplit(" ", 1)
    return number(value) * UNIT_BITS[unit]


def run_python(code, extra=""):
    out = io.StringIO()
    namespace = {}
    with contextlib.redirect_stdout(out):
        exec(code + extra, namespace)  # the sample's own code, nothing from outside
    return out.getvalue().strip(), namespace


def python_lines(text):
    """The code in a question: every line but the first and any after the code."""
    code = []
    for line in text[1:]:
        if re.match(r"(def |print\(|[a-z]+ = |for |if |while |return |\s)", line):
            code.append(line)
        else:
            break
    return "\n".join(code) + "\n"


def logic(expr):
    """A function of a Russian school logic expression: НЕ, И, ИЛИ, -> (weakest, right first)."""
    tokens = re.findall(r"->|\(|\)|ИЛИ|НЕ|И|[A-Za-z]\w*|[01]|\S", expr)
    pos = 0

    def peek():
        return tokens[pos] if pos < len(tokens) else None

    def eat(t=None):
        nonlocal pos
        tok = peek()
        if tok is None or (t is not None and tok != t):
            raise ValueError(f"{expr!r}: expected {t}, found {tok}")
        pos += 1
        return tok

    def implication():
        a = disjunction()
        if peek() == "->":
            eat()
            b = implication()
            return lambda e: (not a(e)) or b(e)
        return a

    def binary(word, sub, combine):
        def parse():
            a = sub()
            while peek() == word:
                eat()
                a = combine(a, sub())
            return a

        return parse

    def negation():
        if peek() == "НЕ":
            eat()
            a = negation()
            return lambda e: not a(e)
        tok = eat()
        if tok == "(":
            a = implication()
            eat(")")
            return a
        if tok in ("0", "1"):
            return lambda e, v=tok == "1": v
        if re.fullmatch(r"[A-Za-z]\w*", tok):
            return lambda e, n=tok: bool(e[n])
        raise ValueError(f"{expr!r}: unexpected {tok!r}")

    conjunction = binary("И", negation, lambda x, y: lambda e: x(e) and y(e))
    disjunction = binary("ИЛИ", conjunction, lambda x, y: lambda e: x(e) or y(e))
    f = implication()
    if peek() is not None:
        raise ValueError(f"{expr!r}: left over {tokens[pos:]}")
    f.names = sorted(set(t for t in tokens if re.fullmatch(r"[A-Za-z]\w*", t)))
    return f


def python_condition(expr):
    """A condition with comparisons (x + 2y < A) ИЛИ ... as Python source."""
    s = re.sub(r"(\d)([A-Za-z])", r"\1*\2", expr)
    s = re.sub(r"\bИЛИ\b", " or ", s)
    s = re.sub(r"\bИ\b", " and ", s)
    s = re.sub(r"\bНЕ\b", " not ", s)
    s = re.sub(r"(?<![<>!=])=(?!=)", "==", s)
    if not re.fullmatch(r"[\w\s()+\-*<>=]+", s):
        raise ValueError(f"unexpected characters in {expr!r}")
    return compile(s, "<condition>", "eval")


def prefix_free(words):
    words = list(words)
    if len(set(words)) != len(words):
        return False
    return not any(a != b and b.startswith(a) for a in words for b in words)


# --- the questions, in the file's order ------------------------------------

KEY = []


def question(topic):
    def register(f):
        f.topic = topic
        KEY.append(f)
        return f

    return register


@question("units: bits in 2 Кбайт")
def q_units(text, variants):
    need(text, "2 Кбайтах", "1 Кбайт = 1024 байт")
    answer = 2 * 1024 * 8
    return {v for v in variants if number(v) == answer}


@question("number systems: 255")
def q_255(text, variants):
    value = int(find(r"десятичное число (\d+)", text)[1])
    bases = {"двоичной": 2, "восьмеричной": 8, "шестнадцатеричной": 16}
    right = set()
    for v in variants:
        digits, _, base, _ = v.split(" ")
        if int(digits, bases[base]) == value:
            right.add(v)
    return right


@question("number systems: ones in 4^2020 + 2^2017 - 15")
def q_ones(text, variants):
    expr = find(r"выражения ([\d^+\- ]+) записали в двоичной", text)[1]
    value = eval(expr.replace("^", "**"), {"__builtins__": {}})  # digits, ^, + and - only
    return only(bin(value).count("1"), variants)


@question("number systems: bases where 23 ends in 2")
def q_bases(text, variants):
    m = find(r"числа (\d+) оканчивается на цифру (\d)", text)
    n, digit = int(m[1]), int(m[2])
    return {v for v in variants if int(v) > digit and n % int(v) == digit}


@question("text: 50 passwords of 15 symbols out of 12")
def q_passwords(text, variants):
    need(text, "15 символов", "один из 12", "50 паролей")
    per_symbol = (12 - 1).bit_length()  # the least bits that tell 12 symbols apart
    per_password = -(-15 * per_symbol // 8)  # whole bytes
    total = 50 * per_password * 8
    return {v for v in variants if bits(v) == total}


@question("text: a string in UTF-8")
def q_utf8(text, variants):
    s = find(r"Строку «([^»]+)»", text)[1]
    total = len(s.encode("utf-8")) * 8
    return {v for v in variants if bits(v) == total}


@question("images: colours of an 800 x 600 picture in 300 Кбайт")
def q_palette(text, variants):
    need(text, "800 на 600", "300 Кбайт", "1 Кбайт = 1024 байт")
    depth = 300 * 1024 * 8 // (800 * 600)
    return only(2**depth, variants)


@question("sound: quadro, 32 kHz, 24 bit, 2 min")
def q_sound(text, variants):
    need(text, "Четырёхканальная", "32 кГц", "24-битным", "2 минуты", "1 Мбайт = 2^20 байт")
    size = 4 * 32000 * 24 * 2 * 60
    nearest = min(variants, key=lambda v: abs(bits(v) - size))
    return {nearest}


@question("transfer rate: 80 Кбайт in 40 s, 256 bit/s slower")
def q_rate(text, variants):
    need(text, "80 Кбайт", "40 секунд", "на 256 бит в секунду меньше", "1 Кбайт = 1024 байт")
    rate = Fraction(80 * 1024 * 8, 40)
    total = (rate - 256) * 40
    return {v for v in variants if bits(v) == total}


@question("integers: 8-bit two's complement")
def q_twos(text, variants):
    need(text, "8-битном дополнительном коде")
    right = set()
    for v in variants:
        n, code = v.split(" = ")
        n = int(n)
        if -128 <= n <= 127 and format(n & 0xFF, "08b") == code:
            right.add(v)
    return right


@question("reals: fractions a float holds exactly")
def q_float(text, variants):
    need(text, "float")
    return {v for v in variants if Fraction(float(v.replace(",", "."))) == Fraction(v.replace(",", "."))}


@question("logic: truth table of (x -> y) И (y -> z)")
def q_truth(text, variants):
    f = logic(find(r"выражением (.+?), где", text)[1])
    right = set()
    for v in variants:
        env = {name: int(value) for name, value in re.findall(r"(\w+) = ([01])", v)}
        if sorted(env) != f.names:
            raise TextChanged(f"variant {v!r} does not give every variable")
        if f(env):
            right.add(v)
    return right


@question("logic laws: equal to НЕ (A И B)")
def q_laws(text, variants):
    base = logic(find(r"выражению (.+?)\?", text)[1])
    right = set()
    for v in variants:
        f = logic(v)
        names = sorted(set(base.names) | set(f.names))
        rows = [dict(zip(names, values)) for values in itertools.product((0, 1), repeat=len(names))]
        if all(f(e) == base(e) for e in rows):
            right.add(v)
    return right


@question("logic: least A for an identically true expression")
def q_least_a(text, variants):
    need(text, "наименьшее", "целых неотрицательных")
    expr = next(line for line in text if "ИЛИ" in line)
    condition = python_condition(expr)
    # Whenever y > x or x > 30 the expression holds anyway, so x, y up to 100
    # cover every case that decides A.
    cases = [(x, y) for x in range(101) for y in range(101)]
    least = next(
        a
        for a in range(1000)
        if all(eval(condition, {"__builtins__": {}}, {"x": x, "y": y, "A": a}) for x, y in cases)
    )
    return only(least, variants)


@question("Fano: words for В and Г")
def q_fano(text, variants):
    given = dict(re.findall(r"[Бб]укв[еа] ([А-Я]) (?:сопоставлено кодовое слово|—) ([01]+)",
                            "\n".join(text)))
    if sorted(given) != ["А", "Б"]:
        raise TextChanged(f"expected the words of А and Б, found {given}")
    right = set()
    for v in variants:
        words = dict(re.findall(r"([А-Я]) — ([01]+)", v))
        if prefix_free(list(given.values()) + list(words.values())):
            right.add(v)
    return right


@question("Fano: least total length of three words")
def q_fano_least(text, variants):
    given = dict(re.findall(r"([А-Я]) — ([01]+)", find(r"Известны кодовые слова: (.+)", text)[1]))
    missing = ["Г", "Д", "Е"]
    need(text, ", ".join(missing[:-1]) + " и " + missing[-1])
    words = ["".join(w) for n in range(1, 6) for w in itertools.product("01", repeat=n)]
    least = min(
        sum(map(len, choice))
        for choice in itertools.combinations(words, len(missing))
        if prefix_free(list(given.values()) + list(choice))
    )
    return only(least, variants)


@question("graphs: shortest routes")
def q_shortest(text, variants):
    roads = {}
    for a, b, d in re.findall(r"([А-Я])-([А-Я]) (\d+)", "\n".join(text)):
        roads[frozenset((a, b))] = int(d)
    source, target = find(r"из ([А-Я]) в ([А-Я])\?", text).groups()
    # Dijkstra on a handful of points.
    dist, done = {source: 0}, set()
    while len(done) < len(dist):
        here = min((p for p in dist if p not in done), key=dist.get)
        done.add(here)
        for edge, d in roads.items():
            if here in edge:
                (other,) = edge - {here}
                dist[other] = min(dist.get(other, 1 << 30), dist[here] + d)
    right = set()
    for v in variants:
        stops = v.split("-")
        steps = [frozenset(p) for p in zip(stops, stops[1:])]
        if stops[0] == source and stops[-1] == target and all(s in roads for s in steps):
            if sum(roads[s] for s in steps) == dist[target]:
                right.add(v)
    return right


@question("graphs: paths through a city")
def q_paths(text, variants):
    roads = re.findall(r"\b([А-Я])([А-Я])\b", find(r"во второй: (.+)\.", text)[1])
    m = find(r"из города ([А-Я]) в город ([А-Я]),\s*проходящих через город ([А-Я])", text)
    source, target, via = m.groups()

    def paths(p):
        if p == target:
            return [[p]]
        return [[p] + rest for a, b in roads if a == p for rest in paths(b)]

    return only(sum(1 for path in paths(source) if via in path), variants)


@question("trees: a full binary tree of depth 4")
def q_tree(text, variants):
    depth = int(find(r"на глубине (\d+) \(корень", text)[1])

    def build(level):
        return [] if level == depth else [build(level + 1), build(level + 1)]

    def nodes(t):
        yield t
        for child in t:
            yield from nodes(child)

    tree = list(nodes(build(0)))
    counts = {
        "Всего вершин": len(tree),
        "Рёбер": sum(len(t) for t in tree),
        "Листьев": sum(1 for t in tree if not t),
        "Внутренних вершин": sum(1 for t in tree if t),
    }
    right = set()
    for v in variants:
        name, value = v.split(" — ")
        if counts[name] == int(value):
            right.add(v)
    return right


@question("Python: a list")
def q_list(text, variants):
    need(text, "Python")
    output, _ = run_python(python_lines(text))
    return only(output, variants)


@question("Python: strings (palindromes)")
def q_palindrome(text, variants):
    need(text, "Python", "вернут True")
    _, namespace = run_python(python_lines(text))
    right = set()
    for v in variants:
        if not re.fullmatch(r"f\('[^'\\]*'\)", v):
            raise TextChanged(f"variant {v!r} is not a call of f on a string")
        if eval(v, namespace) is True:
            right.add(v)
    return right


@question("Python: recursion")
def q_recursion(text, variants):
    need(text, "Python")
    output, _ = run_python(python_lines(text))
    return only(output, variants)


def pascal_to_python(lines):
    """The Pascal the sample uses: assignments and while ... do begin ... end."""
    out, indent, expect_begin = [], 0, False

    def expr(e):
        e = re.sub(r"\bdiv\b", "//", e)
        e = re.sub(r"\bmod\b", "%", e)
        e = re.sub(r"<>", "!=", e)
        return re.sub(r"(?<![<>:!=])=(?!=)", "==", e)

    for line in lines:
        s = line.strip().rstrip(";").strip()
        if expect_begin:
            if s != "begin":
                raise ValueError(f"expected begin, found {line!r}")
            expect_begin = False
        elif s == "end":
            indent -= 1
        elif m := re.fullmatch(r"while (.+) do", s):
            out.append("    " * indent + f"while {expr(m[1])}:")
            indent += 1
            expect_begin = True
        elif m := re.fullmatch(r"([a-z]\w*) := (.+)", s):
            out.append("    " * indent + f"{m[1]} = {expr(m[2])}")
        else:
            raise ValueError(f"not in the Pascal this key reads: {line!r}")
    if indent != 0 or expect_begin:
        raise ValueError("unbalanced begin/end")
    return "\n".join(out) + "\n"


@question("Pascal: a loop")
def q_pascal(text, variants):
    name = find(r"значение переменной (\w+) после выполнения фрагмента программы на Паскале", text)[1]
    _, namespace = run_python(pascal_to_python(text[1:]))
    return only(namespace[name], variants)


@question("networks: addresses in the same network")
def q_same_net(text, variants):
    m = find(r"IP-адресом ([\d.]+) находится в сети с маской ([\d.]+)\.", text)
    net = ipaddress.ip_network(f"{m[1]}/{m[2]}", strict=False)
    return {v for v in variants if ipaddress.ip_address(v) in net}


@question("networks: third byte of the mask")
def q_mask(text, variants):
    m = find(r"IP-адресом ([\d.]+) адрес сети равен ([\d.]+)\.", text)
    host, network = m[1], ipaddress.ip_address(m[2])
    need(text, "третий слева байт маски")
    right = set()
    for v in variants:
        try:
            net = ipaddress.ip_network(f"{host}/255.255.{int(v)}.0", strict=False)
        except ValueError:  # not a mask: its ones do not all come first
            continue
        if net.network_address == network:
            right.add(v)
    return right


@question("security: protecting an account (conceptual)")
def q_security(text, variants):
    need(text, "защищают учётную запись от взлома")
    why = {
        "Двухфакторная аутентификация": (True, "a stolen password alone does not open the account"),
        "Один пароль для всех сайтов": (False, "one leak on any site opens all the others"),
        "Пароль — дата рождения": (False, "known to many and among the first guesses tried"),
        "Длинный случайный пароль": (True, "too many combinations to try, nothing to guess it from"),
    }
    return {v for v in variants if why[v][0]}


@question("modelling: information models (conceptual)")
def q_models(text, variants):
    need(text, "информационными моделями")
    why = {
        "Схема линий метро": (True, "a diagram: information about the lines and stations"),
        "Макет самолёта в аэродинамической трубе": (False, "a material model: the object itself, scaled"),
        "Расписание движения поездов": (True, "a table: information about the trains"),
        "Блок-схема алгоритма": (True, "a diagram of an algorithm's steps"),
    }
    return {v for v in variants if why[v][0]}


@question("databases: a query with ИЛИ")
def q_database(text, variants):
    table = [[cell.strip() for cell in line.split("|")] for line in text if "|" in line]
    header, rows = table[0], table[1:]
    condition = python_condition(find(r"по условию (.+)\?", text)[1])
    chosen = set()
    for row in rows:
        record = {name: int(cell) if cell.isdigit() else cell for name, cell in zip(header, row)}
        if eval(condition, {"__builtins__": {}}, record):
            chosen.add(record["Фамилия"])
    return {v for v in variants if v in chosen}


# --- the check -------------------------------------------------------------


def main(argv):
    path = Path(argv[1]) if len(argv) > 1 else Path(__file__).with_name("QWST.txt")
    try:
        questions = read_questions(path)
    except (OSError, FileError, UnicodeDecodeError) as e:
        print(f"{path}: {e}")
        return 1

    failures = []
    if len(questions) != len(KEY):
        failures.append(f"{len(questions)} questions in the file, {len(KEY)} in the key")

    print(f"{'№':>2}  {'line':>4}  {'+':>1}  {'ok':<8}  {'topic':<54}  computed answer")
    for n, (q, key) in enumerate(zip(questions, KEY), 1):
        texts = [v for _, v in q["variants"]]
        marked = {v for plus, v in q["variants"] if plus}
        problems = []
        computed = set()
        if len(texts) != 4:
            problems.append(f"{len(texts)} variants")
        if len(set(texts)) != len(texts):
            problems.append("two variants alike")
        if not q["text"] or len(q["text"]) > MAX_TEXT_LINES:
            problems.append(f"{len(q['text'])} text lines")
        for line in q["text"]:
            if len(line) > MAX_TEXT_WIDTH:
                problems.append(f"text line of {len(line)} characters: {line[:30]}...")
        for v in texts:
            if len(v) > MAX_VARIANT_WIDTH:
                problems.append(f"variant of {len(v)} characters: {v}")
        try:
            computed = key(q["text"], texts)
            if not computed:
                problems.append("the key finds no correct variant")
            if computed != marked:
                problems.append(
                    "marked " + ", ".join(sorted(marked)) + "; computed " + ", ".join(sorted(computed))
                )
        except Exception as e:  # a key that cannot compute is a failure, never a pass
            problems.append(f"the key failed: {type(e).__name__}: {e}")
        answer = " | ".join(v for v in texts if v in computed)
        print(
            f"{n:>2}  {q['line']:>4}  {len(marked):>1}  {'OK' if not problems else 'MISMATCH':<8}"
            f"  {key.topic:<54}  {answer}"
        )
        for p in problems:
            print(f"{'':>20}{p}")
            failures.append(f"question {n}: {p}")

    variants = sum(len(q["variants"]) for q in questions)
    correct = sum(plus for q in questions for plus, _ in q["variants"])
    spread = {k: sum(1 for q in questions if sum(p for p, _ in q["variants"]) == k) for k in range(5)}
    print(
        f"\n{len(questions)} questions, {variants} variants, {correct} correct "
        f"({', '.join(f'{c} with {k}' for k, c in spread.items() if c)}); "
        f"ticking nothing or everything scores {correct}/{variants}"
    )
    if 2 * correct != variants:
        failures.append(f"{correct} correct of {variants} variants: not exactly half")
    if failures:
        print(f"FAILED: {len(failures)} problem(s)")
        return 1
    print("All answers agree with the key.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
