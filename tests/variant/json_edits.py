"""Edits of a variant's JSON as a modder makes them, through the built quellix-variant and the
JSON Schema beside it: every variant of the corpus dumps, passes the schema and builds back byte
for byte; the README's worked edit builds a valid variant; every edit build refuses is refused by
the schema too where the schema can say it, and the edits only build can judge stay listed.

usage: json_edits.py TOOL ROOT
"""
import copy
import glob
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

TOOL, ROOT = sys.argv[1], sys.argv[2]
SCHEMA = json.load(open(os.path.join(ROOT, "tools/quellix-variant/variant.schema.json"), encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)
WORK = tempfile.mkdtemp(prefix="quellix-json-edits.")
faults = []


def tool(*args, stdin=None):
    run = subprocess.run([TOOL, *args], input=stdin, capture_output=True)
    return run.returncode, run.stdout, run.stderr.decode("utf-8", "replace")


def dump(path):
    status, out, err = tool("dump", path)
    if status != 0:
        raise SystemExit(f"dump {path}: {err}")
    return json.loads(out)


def build(document):
    path = os.path.join(WORK, "edit.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, ensure_ascii=False)
    out = os.path.join(WORK, "edit.mglo")
    if os.path.exists(out):
        os.remove(out)
    status, _, err = tool("build", path, out)
    return status, err, out


def schema_errors(document):
    return [e.message for e in VALIDATOR.iter_errors(document)]


def at(document, path):
    """The record holding the last step of path ("script.actions[0].type") and that step."""
    steps = []
    for part in path.replace("]", "").split("."):
        name, *indices = part.split("[")
        steps.append(name)
        steps.extend(int(i) for i in indices)
    node = document
    for step in steps[:-1]:
        node = node[step]
    return node, steps[-1]


def set_value(path, value):
    def edit(document):
        node, last = at(document, path)
        node[last] = value
    return edit


def remove(path):
    def edit(document):
        node, last = at(document, path)
        del node[last]
    return edit


def grow(path, count_path, by):
    def edit(document):
        node, last = at(document, path)
        node[last].extend(copy.deepcopy(node[last][:1]) * by)
        count, count_last = at(document, count_path)
        count[count_last] += by
    return edit


# 1. The corpus: dump, schema, build, byte for byte.
corpus = sorted(set(glob.glob(os.path.join(ROOT, "fuzz/seeds/variant*/*.mglo")) +
                    glob.glob(os.path.join(ROOT, "demo/variant.mglo")) +
                    glob.glob(os.path.join(ROOT, "tests/simulation/data/*.mglo"))))
for variant in corpus:
    document = dump(variant)
    name = os.path.relpath(variant, ROOT)
    if schema_errors(document):
        faults.append(f"{name}: its dump fails the schema: {schema_errors(document)[:3]}")
    for text in document["header"]["wide_texts"] + document["header"]["stamps"]:
        if not isinstance(text["text"], str):
            faults.append(f"{name}: a header text dumped as {text['text']!r}, not a string")
    status, err, out = build(document)
    if status != 0 or open(out, "rb").read() != open(variant, "rb").read():
        faults.append(f"{name}: dump then build does not give its bytes back ({err.strip()})")

# 2. The README's table of edits, each on the demo variant, and its worked example (the first two
# together).
DEMO = dump(os.path.join(ROOT, "demo/variant.mglo"))


def drop_last_action(document):
    document["script"]["actions"].pop()
    document["script"]["actions_count"] -= 1


readme_edits = [
    ("rename a string", set_value("script.strings.texts[1]", "Staged at fifty")),
    ("raise the score limit", set_value("script.fixed.kept_16", 50)),
    ("add a string", lambda d: d["script"]["strings"]["texts"].append("Infection")),
    ("set the header's UTF-16 texts", lambda d: (set_value("header.wide_texts[0].text", "Quellix \U0001F3C1")(d),
                                                 set_value("header.wide_texts[1].text", "d" * 128)(d))),
    ("remove the last action", drop_last_action),
]
worked = copy.deepcopy(DEMO)
for name, edit in readme_edits:
    document = copy.deepcopy(DEMO)
    edit(document)
    if name in ("rename a string", "raise the score limit"):
        edit(worked)
    status, err, out = build(document)
    if status != 0 or schema_errors(document) or tool("check", out)[0] != 0:
        faults.append(f"the README's edit '{name}': build {status} {err.strip()}, schema {schema_errors(document)[:2]}")
        continue
    # What build wrote dumps back as edited (a table whose texts changed is laid out anew: its texts).
    again = dump(out)
    if "string" in name:
        again, document = again["script"]["strings"]["texts"], document["script"]["strings"]["texts"]
    if again != document:
        faults.append(f"the README's edit '{name}': the variant built does not dump back as edited")
status, err, out = build(worked)
if status != 0 or tool("check", out)[0] != 0:
    faults.append(f"the README's worked example: build {status} {err.strip()}")

# 3. Edits build refuses. Those the schema can express it must refuse as well; the rest only build
# can judge (the README's editing section lists them), and the schema lets them through.
RICH = dump(os.path.join(ROOT, "fuzz/seeds/variant/rich.mglo"))
SCHEMA_TOO, BUILD_ONLY = True, False
edits = [
    ("an action type outside the list", set_value("script.actions[0].type", 13), SCHEMA_TOO),
    ("a condition type outside the list", set_value("script.conditions[0].type", 4), SCHEMA_TOO),
    ("a trigger type outside the list", set_value("script.triggers[0].type", 2), SCHEMA_TOO),
    ("an unknown encoding version", set_value("header.encoding_version", 108), SCHEMA_TOO),
    ("a value beyond its field's width", set_value("settings.kept_1", 256), SCHEMA_TOO),
    ("a missing field", remove("header.kind"), SCHEMA_TOO),
    ("a field no variant has", set_value("script.colour", 1), SCHEMA_TOO),
    ("a number given as a string", set_value("settings.kept_1", "77"), SCHEMA_TOO),
    ("too many script traits", grow("script.script_traits", "script.script_traits_count", 15), SCHEMA_TOO),
    ("too many HUD widgets", grow("script.widgets", "script.widgets_count", 1), SCHEMA_TOO),
    ("too many global numbers", grow("script.variables.global_numbers", "script.variables.global_numbers_count", 1),
     SCHEMA_TOO),
    ("a user option", set_value("script.user_options_count", 1), SCHEMA_TOO),
    ("a global timer", set_value("script.variables.global_timers_count", 1), SCHEMA_TOO),
    ("a compressed string table", set_value("script.strings.compressed", 1), SCHEMA_TOO),
    ("a string table size over the buffer", set_value("script.strings.size", 19457), SCHEMA_TOO),
    ("an object filter with a type constraint", set_value("script.object_filters[0].flags", 1), SCHEMA_TOO),
    ("more object filters than the store holds", grow("script.object_filters", "script.object_filters_count", 14),
     SCHEMA_TOO),
    ("a label loop without its label", set_value("script.triggers[3].label_absent", 1), SCHEMA_TOO),
    ("a stamp character beyond 8 bits", set_value("header.stamps[0].text", "\u0100"), SCHEMA_TOO),
    ("a wide text too long", set_value("header.wide_texts[0].text", "w" * 129), SCHEMA_TOO),
    ("a stamp text too long", set_value("header.stamps[0].text", "s" * 17), SCHEMA_TOO),
    ("a zero inside a text", set_value("header.wide_texts[0].text", "a\u0000b"), SCHEMA_TOO),
    ("a count that disagrees with its list", set_value("script.actions_count", 25), BUILD_ONLY),
    ("a script traits name beyond the string table", set_value("script.script_traits[0].name_index", 9), BUILD_ONLY),
    ("texts too large for the string buffer", set_value("script.strings.texts[0]", "x" * 19500), BUILD_ONLY),
    ("an action applying script traits the variant lacks", set_value("script.actions[7].operands[1]", 5), BUILD_ONLY),
]
for name, edit, schema_can in edits:
    document = copy.deepcopy(RICH)
    edit(document)
    status, err, _ = build(document)
    errors = schema_errors(document)
    if status != 1:
        faults.append(f"{name}: build accepted it (status {status})")
    elif not err.startswith(os.path.join(WORK, "edit.json") + ": "):
        faults.append(f"{name}: build's message does not begin with the file: {err.strip()}")
    elif "0x" in err:
        faults.append(f"{name}: build's message speaks hexadecimal: {err.strip()}")
    if schema_can and not errors:
        faults.append(f"{name}: build refuses it ({err.strip()}) and the schema lets it through")
    if not schema_can and errors:
        faults.append(f"{name}: the schema refuses it now ({errors[:2]}): move it up, and out of the README's list")
    print(f"{'schema+build' if errors else 'build only  '}  {name}: {err.strip()}")

for fault in faults:
    print("FAULT " + fault)
subprocess.run(["rm", "-rf", WORK])
sys.exit(1 if faults else 0)
