"""What the stand-in host's test scripts share: running a program, perhaps
under Wine, and collecting its exit code and output."""
import subprocess
import tempfile


def run_captured(argv, timeout, stdin=subprocess.DEVNULL, **kwargs):
    """Runs `argv` with its output in files rather than pipes: a program under
    Wine may start helper processes that keep a pipe open long after it has
    ended. Standard input is empty unless `stdin` gives one. Returns (exit
    code, stdout bytes, stderr bytes)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(argv, stdin=stdin, stdout=out, stderr=err,
                              timeout=timeout, **kwargs).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()
