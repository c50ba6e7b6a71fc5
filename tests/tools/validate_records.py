#!/usr/bin/env python3
"""Checks every line of a JSON Lines file against Celflip's record schema.

    validate_records.py SCHEMA FILE

Exits 0 when every line is a valid record, 1 naming the first that is not,
and 77 when python3-jsonschema is not installed (the caller skips)."""
import json
import sys

try:
    import jsonschema
except ImportError:
    sys.exit(77)

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
validator = jsonschema.Draft7Validator(schema)
with open(sys.argv[2], encoding="utf-8") as f:
    for number, line in enumerate(f, 1):
        try:
            record = json.loads(line)
        except json.JSONDecodeError as error:
            print(f"line {number}: not JSON: {error}")
            sys.exit(1)
        errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
        if errors:
            print(f"line {number}: {errors[0].message} at {list(errors[0].path)}")
            sys.exit(1)
