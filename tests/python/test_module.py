import importlib
import sys

import pytest

import pellura_core


def test_module_docstring():
    assert pellura_core.__doc__ == "Pellura Python bridge (Pybind11)"


def test_reimport_returns_the_same_module():
    first = sys.modules.pop("pellura_core")
    try:
        again = importlib.import_module("pellura_core")
        assert again is first
    finally:
        sys.modules["pellura_core"] = first


def test_module_has_no_instance_state_to_share_with_subinterpreters():
    interpreters = pytest.importorskip("concurrent.interpreters")
    interp = interpreters.create()
    try:
        with pytest.raises(interpreters.ExecutionFailed, match="ImportError"):
            interp.exec("import pellura_core")
    finally:
        interp.close()
