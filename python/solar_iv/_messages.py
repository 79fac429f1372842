"""The English texts of the messages the window shows in Japanese.

The batch command and the window keep their Japanese messages; Python raises these, with the
Japanese text beside them as the exception's ``message_ja``.
"""

import re

# The fixed messages of the model and the run.
_FIXED = {
    "不正な浮動小数点数演算命令": "invalid floating-point operation",
    "0 による浮動小数点数除算": "floating-point division by zero",
    "浮動小数点数のオーバーフロー": "floating-point overflow",
    "開放電圧が掃引範囲内にありません": "the open-circuit voltage is not within the sweep",
    "短絡電流が掃引範囲内にありません": "the short-circuit current is not within the sweep",
    "ストリームへの書き込みエラー": "error writing to the stream",
}

# The settings as the window's dialog names them, and the rules they break.
_SETTINGS = {
    "理想係数 n": "the ideality factor n",
    "温度 T": "the temperature T",
    "ボルツマン定数 k": "the Boltzmann constant k",
    "電気素量 q": "the elementary charge q",
    "入射光の電力密度 Pin": "the incident power density Pin",
    "掃引の開始電圧": "the sweep's start voltage",
    "掃引の終了電圧": "the sweep's end voltage",
    "掃引の電圧刻み": "the sweep's voltage step",
    "掃引の点数": "the sweep's number of points",
    "第二ダイオードの飽和電流密度 Jo2": "the second diode's saturation current density Jo2",
    "第二ダイオードの理想係数 n2": "the second diode's ideality factor n2",
    "二ダイオードモデル": "the double-diode model",
}
_RULES = {
    "有限の数でなければなりません": "must be a finite number",
    "0 より大きくなければなりません": "must be above 0",
    "開始電圧以上でなければなりません": "must not be below the start voltage",
    "解法 厳密解 で計算します": "is computed with the exact solver (solver=\"exact\")",
}

_PATTERNS = [
    (re.compile(r"^'(.*)' は浮動小数点数ではありません$", re.S), "'{0}' is not a valid floating-point value"),
    (re.compile(r"^電圧 (.*) V で動作点が見つかりません$", re.S), "no operating point found at {0} V"),
    (re.compile(r"^ファイル (.*) を作成できません$", re.S), "cannot create the file {0}"),
    (re.compile(r"^(.*?) ?は ?(\d+) 以下でなければなりません$", re.S), "{0} must be {1} or fewer"),
]


def english(message):
    """The English text of a message of the model, the run or a setting; any other message
    (the readers', the fit's, already English) as it is."""
    if message in _FIXED:
        return _FIXED[message]
    for name, text in _SETTINGS.items():
        if message.startswith(name):
            rest = message[len(name):].lstrip(" ")
            if rest.startswith("は"):
                rule = rest[1:].lstrip(" ")
                if rule in _RULES:
                    return f"{text} {_RULES[rule]}"
                limit = re.match(r"^(\d+) 以下でなければなりません$", rule)
                if limit:
                    return f"{text} must be {limit.group(1)} or fewer"
    for pattern, text in _PATTERNS:
        found = pattern.match(message)
        if found:
            return text.format(*(_SETTINGS.get(g, g) for g in found.groups()))
    return message


# Where a study's row error is in its table, as --table writes it before the message.
_WHERE = re.compile(r"^(line \d+(?:, column [^:]*)?: )(.*)$", re.S)


def row_error(message):
    """The English text of a study row's error, keeping the row's line and column."""
    where = _WHERE.match(message)
    if where:
        return where.group(1) + english(where.group(2))
    return english(message)


def row_errors(messages):
    """A study's error column as English texts and as the Japanese ones they replace: two
    object arrays, None where a row has no error (and, in the second, no Japanese text)."""
    import numpy

    errors = numpy.empty(len(messages), dtype=object)
    errors_ja = numpy.empty(len(messages), dtype=object)
    for i, message in enumerate(messages):
        if message is None:
            continue
        errors[i] = row_error(message)
        if errors[i] != message:
            errors_ja[i] = message
    return errors, errors_ja
