#!/usr/bin/env python3
"""Checks the interpretation's knowledge base against its JSON Schema with
Debian's python3-jsonschema: the compiled-in file passes, and copies broken
the ways an edit breaks a file are refused at the member that is wrong, so
the schema is known to check something."""

import copy
import json
import os
import sys
import unittest

import jsonschema

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "interpretation")


def load(name):
    with open(os.path.join(RESOURCES, name), encoding="utf-8") as file:
        return json.load(file)


SCHEMA = load("knowledge_base.schema.json")
KNOWLEDGE_BASE = load("knowledge_base.json")
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def errors_of(document):
    return sorted(VALIDATOR.iter_errors(document), key=lambda error: list(error.absolute_path))


def remove(path):
    def edit(document):
        *parents, last = path
        node = document
        for key in parents:
            node = node[key]
        del node[last]
    return edit


def put(path, value):
    def edit(document):
        *parents, last = path
        node = document
        for key in parents:
            node = node[key]
        node[last] = value
    return edit


# Each broken copy: what was done, the edit, the path of the error expected
# and the keyword that reports it.
BROKEN = [
    ("top-level member missing", remove(["version"]), [], "required"),
    ("a target without its rsID", remove(["genes", 0, "targets", 0, "rsid"]), ["genes", 0, "targets", 0], "required"),
    ("a diplotype without drugs", remove(["genes", 1, "diplotypes", 2, "drugs"]), ["genes", 1, "diplotypes", 2],
     "required"),
    ("a drug without its strength", remove(["genes", 0, "diplotypes", 0, "drugs", 0, "strength"]),
     ["genes", 0, "diplotypes", 0, "drugs", 0], "required"),
    ("a strength outside the graded set", put(["genes", 0, "diplotypes", 0, "drugs", 0, "strength"], "high"),
     ["genes", 0, "diplotypes", 0, "drugs", 0, "strength"], "enum"),
    ("a null strength", put(["combinations", 0, "strength"], None), ["combinations", 0, "strength"], "enum"),
    ("a misspelt member", put(["genes", 2, "limitation"], []), ["genes", 2], "additionalProperties"),
    ("an empty Russian text", put(["genes", 3, "diplotypes", 1, "text"], ""), ["genes", 3, "diplotypes", 1, "text"],
     "pattern"),
    ("a text of spaces only", put(["genes", 5, "indeterminate", "text"], "  "), ["genes", 5, "indeterminate", "text"],
     "pattern"),
    ("an activity score as text", put(["genes", 4, "diplotypes", 1, "activity_score"], "1.5"),
     ["genes", 4, "diplotypes", 1, "activity_score"], "type"),
    ("a reason that lost its placeholder", put(["reasons", "missing"], "нет результата"), ["reasons", "missing"],
     "pattern"),
    ("a row with one diplotype", put(["combinations", 0, "rows", 0, "diplotypes"], ["*1/*1"]),
     ["combinations", 0, "rows", 0, "diplotypes"], "minItems"),
    ("a source without its URL", remove(["sources", 0, "url"]), ["sources", 0], "required"),
]


class KnowledgeBaseSchema(unittest.TestCase):
    def test_the_schema_is_a_valid_draft_2020_12_schema(self):
        jsonschema.Draft202012Validator.check_schema(SCHEMA)

    def test_the_compiled_in_file_passes(self):
        self.assertEqual([error.message for error in errors_of(KNOWLEDGE_BASE)], [])

    def test_broken_copies_are_refused_at_the_wrong_member(self):
        for name, edit, path, keyword in BROKEN:
            with self.subTest(name):
                document = copy.deepcopy(KNOWLEDGE_BASE)
                edit(document)
                errors = errors_of(document)
                self.assertEqual(len(errors), 1, [error.message for error in errors])
                self.assertEqual(list(errors[0].absolute_path), path)
                self.assertEqual(errors[0].validator, keyword)


if __name__ == "__main__":
    sys.exit(unittest.main())
