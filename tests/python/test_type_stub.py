"""The type stub shipped beside the module describes the module: the same names, and for every
call the same parameters, defaults and positional-only markers as the bindings declare."""
import ast
import inspect
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import pellura_core

STUB = Path(pellura_core.__file__).with_name("pellura_core.pyi")
CLASSES = ["Document", "PdfiumEditorDoc"]


def split_top_level(text):
    """Splits a parameter list at the commas outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for i, ch in enumerate(text):
        if quote:
            quote = None if ch == quote else quote
        elif ch in "\"'":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def parameters(name_value_marks):
    """[(name, default or None, positional only)] without self, from (name, default) and '/'."""
    names = [p for p in name_value_marks if p not in ("/", "*")]
    slash = name_value_marks.index("/") if "/" in name_value_marks else 0
    return [(name, default, i < slash) for i, (name, default) in enumerate(names) if name != "self"]


def runtime_signatures(function):
    """The signatures the binding library renders into the docstring, one per overload."""
    doc = function.__doc__ or ""
    name = function.__name__
    lines = [line for line in doc.splitlines()
             if re.match(rf"^(\d+\. )?{re.escape(name)}\(", line) and not line.startswith(f"{name}(*args")]
    signatures = []
    for line in lines:
        inner = line[line.index("(") + 1:line.rindex(") ->")]
        marks = []
        for part in split_top_level(inner):
            if part in ("/", "*"):
                marks.append(part)
                continue
            head, _, default = part.partition(" = ")
            marks.append((head.split(":")[0].strip(), ast.literal_eval(default) if default else None))
        signatures.append(parameters(marks))
    return signatures


def stub_signature(node):
    args = node.args
    every = args.posonlyargs + args.args
    defaults = [None] * (len(every) - len(args.defaults)) + [ast.literal_eval(d) for d in args.defaults]
    marks = [(a.arg, d) for a, d in zip(every, defaults)]
    if args.posonlyargs:
        marks.insert(len(args.posonlyargs), "/")
    return parameters(marks)


def stub_functions():
    """{qualified name: [signature per overload]} of the stub's public functions and methods."""
    tree = ast.parse(STUB.read_text())
    found = {}

    def collect(body, prefix):
        for node in body:
            if isinstance(node, ast.FunctionDef) and (not node.name.startswith("_") or node.name == "__init__"):
                found.setdefault(prefix + node.name, []).append(stub_signature(node))
            elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
                found[node.name] = "class"
                collect(node.body, node.name + ".")

    collect(tree.body, "")
    return found


def runtime_functions():
    found = {}
    for name in dir(pellura_core):
        if name.startswith("_"):
            continue
        value = getattr(pellura_core, name)
        if inspect.isclass(value):
            found[name] = "class"
            for member in ["__init__", *(m for m in vars(value) if not m.startswith("_"))]:
                found[f"{name}.{member}"] = runtime_signatures(getattr(value, member))
        else:
            found[name] = runtime_signatures(value)
    return found


def test_stub_and_module_have_the_same_names_and_parameters():
    stub, runtime = stub_functions(), runtime_functions()
    assert sorted(stub) == sorted(runtime)
    for name, signatures in runtime.items():
        assert signatures == "class" or signatures, f"{name}: no signature in its docstring"
        assert stub[name] == signatures, name


def test_every_call_has_a_docstring_beyond_its_signature():
    assert pellura_core.__doc__
    for name in CLASSES:
        assert getattr(pellura_core, name).__doc__, name
    calls = [pellura_core.measure_text_width] + [
        getattr(getattr(pellura_core, c), m) for c in CLASSES
        for m in ["__init__", *(m for m in vars(getattr(pellura_core, c)) if not m.startswith("_"))]]
    for call in calls:
        # Every overload's own text follows its signature line.
        text = re.sub(r"^(\d+\. )?\w+\(.*\) -> .*$", "", call.__doc__, flags=re.M)
        text = text.replace("Overloaded function.", "")
        paragraphs = [p for p in text.split("\n\n") if p.strip()]
        overloads = max(1, len(runtime_signatures(call)))
        assert len(paragraphs) >= overloads, call.__qualname__
    assert "-> dict" in pellura_core.Document.get_dict.__doc__
    assert "-> list" in pellura_core.Document.get_blocks.__doc__


def test_mypy_stubtest_passes(tmp_path):
    config = tmp_path / "mypy.ini"
    config.write_text(f"[mypy]\ncache_dir = {tmp_path / 'cache'}\n")
    # The binding library gives its classes a metaclass of its own, which no stub can name; only
    # that difference is allowed, for the classes themselves (not their methods).
    allowlist = tmp_path / "allowlist.txt"
    allowlist.write_text("".join(f"pellura_core.{name}\n" for name in CLASSES))
    env = dict(os.environ, MYPYPATH=str(STUB.parent), PYTHONPATH=str(STUB.parent))
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "pellura_core", "--mypy-config-file", str(config),
         "--allowlist", str(allowlist)],
        cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
        timeout=300)
    assert result.returncode == 0, result.stdout
