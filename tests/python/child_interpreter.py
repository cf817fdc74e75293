"""Code run in a fresh interpreter that imports the module, for calls that may end the process,
memory caps and a chosen working directory.

The module prints diagnostic lines on its standard output, so a child's standard output is
discarded, never read: the child writes what the test checks to the result file named by its first
argument (sys.argv[1]); further arguments follow it."""
import json
import os
import resource
import subprocess
import sys
import textwrap
from pathlib import Path

import pellura_core

HERE = Path(__file__).resolve().parent
MODULE_DIR = Path(pellura_core.__file__).resolve().parent
# Guards against a hang only; the calls under test end far sooner.
CHILD_TIMEOUT = 120

# Under the sanitizer its preloaded allocator ignores a memory cap, and its runtime needs address
# space that a tight cap takes away.
sanitized = "libasan" in os.environ.get("LD_PRELOAD", "")


def run_child(code, result_file, tmp_path, *arguments, cwd=None, isolated=False,
              timeout=CHILD_TIMEOUT, **extra_env):
    """Runs `code` from a script in tmp_path, with the module and this folder on its path; returns
    the finished process (standard error kept as bytes). With `isolated`, neither the script's
    folder nor the working directory is on its path."""
    script = tmp_path / "child.py"
    script.write_text(textwrap.dedent(code))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(MODULE_DIR), str(HERE)]), **extra_env)
    flags = ["-P"] if isolated else []
    return subprocess.run([sys.executable, *flags, str(script), str(result_file),
                           *map(str, arguments)], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=timeout)


def child_result(code, tmp_path, *arguments, **options):
    """Runs `code` as run_child does, checks that it ended well and returns the JSON value it wrote
    to its result file."""
    result_file = tmp_path / "child_result.json"
    result_file.unlink(missing_ok=True)
    child = run_child(code, result_file, tmp_path, *arguments, **options)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    return json.loads(result_file.read_text())


# For the children: calls under a cap on the address space.

def address_space():
    """This process's address space in bytes, above which a child sets its cap."""
    with open("/proc/self/status") as status:
        return next(int(row.split()[1]) * 1024 for row in status if row.startswith("VmSize:"))


def call_outcome(call):
    """"ok", "MemoryError", or the type and message of what else `call` raised."""
    try:
        call()
        return "ok"
    except MemoryError:
        return "MemoryError"
    except BaseException as error:
        return type(error).__name__ + ": " + str(error)


def capped_outcome(call, margin):
    """call_outcome of `call` with the address space capped `margin` bytes above its size now."""
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + margin, resource.RLIM_INFINITY))
    try:
        return call_outcome(call)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY,) * 2)
