"""Runs code in a fresh interpreter that imports this build of lumox_core and _lib, so a crash
or a process-wide setting stays in the child."""
import os
import subprocess
import sys
import textwrap


def child_env(**overrides):
    """This process's environment with the import path of this build; a value of None unsets."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    for name, value in overrides.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_child(code=None, *, script=None, env=None, timeout=120, **popen):
    """Runs `code` (dedented) or the file `script`; output is captured as text unless stdout or
    stderr are given."""
    argv = [sys.executable, str(script)] if script is not None else [sys.executable, "-c", textwrap.dedent(code)]
    popen.setdefault("stdout", subprocess.PIPE)
    popen.setdefault("stderr", subprocess.PIPE)
    return subprocess.run(argv, env=env or child_env(), text=True, timeout=timeout, **popen)
