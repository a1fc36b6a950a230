"""Checks talmo --json output: each line parsed by the json module, checked against the
schema (with jsonschema where it is installed, else with the small checker below, which knows
the keywords the schema uses), its keys in the order the schema lists them, the summary last.

Usage: check_json_lines.py SCHEMA OUTPUT; prints what is wrong and exits 1, else exits 0.
"""
import json
import re
import sys


def resolve(schema, root):
    while "$ref" in schema:
        target = root
        for part in schema["$ref"].lstrip("#/").split("/"):
            target = target[part]
        schema = {**target, **{k: v for k, v in schema.items() if k != "$ref"}}
    return schema


TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def errors(value, schema, root, where):
    """What is wrong with value against schema: a list of texts."""
    schema = resolve(schema, root)
    found = []
    if "oneOf" in schema:
        matching = [s for s in schema["oneOf"] if not errors(value, s, root, where)]
        if len(matching) != 1:
            found.append(f"{where}: matches {len(matching)} of oneOf")
    if "type" in schema and not TYPES[schema["type"]](value):
        return found + [f"{where}: not of type {schema['type']}"]
    if "const" in schema and value != schema["const"]:
        found.append(f"{where}: not {schema['const']!r}")
    if "enum" in schema and value not in schema["enum"]:
        found.append(f"{where}: {value!r} not among the kinds")
    if "pattern" in schema and not re.search(schema["pattern"], value):
        found.append(f"{where}: {value!r} does not match {schema['pattern']}")
    if "minimum" in schema and value < schema["minimum"]:
        found.append(f"{where}: below {schema['minimum']}")
    if isinstance(value, dict):
        properties = schema.get("properties", {})
        for key in schema.get("required", []):
            if key not in value:
                found.append(f"{where}: {key} missing")
        for key, item in value.items():
            if key in properties:
                found += errors(item, properties[key], root, f"{where}.{key}")
            elif schema.get("additionalProperties") is False:
                found.append(f"{where}: {key} not allowed")
        if properties and not found and list(value) != [k for k in properties if k in value]:
            found.append(f"{where}: keys out of order: {list(value)}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            found += errors(item, schema["items"], root, f"{where}[{i}]")
    return found


def main(schema_path, output_path):
    schema = json.load(open(schema_path))
    try:
        import jsonschema
        validator = jsonschema.Draft202012Validator(schema)
    except ImportError:
        validator = None
    raw = open(output_path, "rb").read()
    problems = []
    if not raw.endswith(b"\n"):
        problems.append("the output does not end in a line end")
    lines = raw.split(b"\n")[:-1]
    for number, line in enumerate(lines, 1):
        unquoted = line.replace(b"\\\\", b"").replace(b'\\"', b"").split(b'"')[0::2]
        if any(b" " in part for part in unquoted):
            problems.append(f"line {number}: a space outside strings")
        try:
            value = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            problems.append(f"line {number}: not JSON: {error}")
            continue
        if validator is not None:
            problems += [f"line {number}: {e.message}" for e in validator.iter_errors(value)]
        problems += [f"line {number}: {e}" for e in errors(value, schema, schema, "$")]
        if (value.get("type") == "summary") != (number == len(lines)):
            problems.append(f"line {number}: the summary is not the last line alone")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems or not lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
