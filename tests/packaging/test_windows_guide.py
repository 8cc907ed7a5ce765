"""使用说明.txt, the guide in the Windows package, speaks in the program's own words: every text it quotes (in “”)
is a text of the program, its installer or its calibration tool, unless it is one of Windows' own words listed
below; and it names every button of the control window. A renamed button or message fails here.

    test_windows_guide.py SOURCE_ROOT"""

import glob
import os
import re
import sys

# Texts of Windows, Notepad and SmartScreen that the guide quotes: not the program's to keep.
WINDOWS_WORDS = {
    "未知发布者", "Windows 已保护你的电脑", "更多信息", "仍要运行", "下一步", "起始位置", "文档", "另存为", "编码",
    "UTF-8", "带有 BOM 的 UTF-8", "以管理员身份运行", "设置", "应用",
}


def literals(root):
    """Every string literal of the program's sources and the installer's script."""
    paths = glob.glob(os.path.join(root, "src", "**", "*.cpp"), recursive=True)
    paths += glob.glob(os.path.join(root, "src", "**", "*.h"), recursive=True)
    paths.append(os.path.join(root, "packaging", "windows", "installer.nsi"))
    found = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Adjacent literals are one text in C++.
        text = re.sub(r'"\s*\n\s*"', "", text)
        found += [m.group(1).replace('\\"', '"') for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text)]
    return found


def said_by_program(quote, texts):
    for text in texts:
        if quote in text:
            return True
        # "空白样本: 已设置（%1×%2）" says "空白样本: 已设置（宽×高）".
        parts = re.split(r"%\d", text)
        if len(parts) > 1 and re.fullmatch(".+".join(re.escape(p) for p in parts), quote):
            return True
    return False


def control_window_buttons(root):
    with open(os.path.join(root, "src", "app", "monitoring_app.cpp"), encoding="utf-8") as f:
        source = f.read()
    buttons = re.findall(r'add_button\(\s*layout,\s*QStringLiteral\("([^"]+)"\)', source)
    for first, second in re.findall(r'add_button_pair\(\s*layout,\s*QStringLiteral\("([^"]+)"\),\s*"\w+",\s*'
                                    r'QStringLiteral\("([^"]+)"\)', source):
        buttons += [first, second]
    return buttons


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    root = sys.argv[1]
    with open(os.path.join(root, "packaging", "windows", "使用说明.txt"), encoding="utf-8") as f:
        guide = f.read()
    texts = literals(root)
    quotes = re.findall(r"“([^”]+)”", guide)
    failures = [f"“{q}” is no text of the program, and not one of Windows' own words"
                for q in quotes if q not in WINDOWS_WORDS and not said_by_program(q, texts)]
    buttons = control_window_buttons(root)
    if len(buttons) < 6:
        failures.append(f"the control window's buttons were not found in its source: {buttons}")
    failures += [f"the guide does not name the button “{b}”" for b in buttons if f"“{b}”" not in guide]
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print(f"{len(quotes)} quoted texts and {len(buttons)} buttons checked")


if __name__ == "__main__":
    main()
