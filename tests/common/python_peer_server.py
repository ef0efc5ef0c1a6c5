# The tests' python peers (openpyxl, xlrd, rdflib, lxml) imported once: each request of the client
# beside it (tests/common/python_peer.c) is a python3 run forked from this process, with the
# client's arguments, folder, environment and standard files, so that a peer check pays for a fork
# rather than for python's start and its imports (about half a second of CPU for openpyxl alone).
#
#   python3 -s python_peer_server.py FOLDER
#
# Listens on FOLDER/sock (made under a temporary name and renamed into place); ends after a while
# without requests, or once its socket is gone or replaced. A request it does not take (a flag it
# does not know, a locale or python setting of its own, a user site folder) is answered "no" and
# the client starts python itself.
import array
import os
import selectors
import signal
import socket
import struct
import sys
import time

IDLE_SECONDS = 120
# What python reads at its start: a request with other values runs in a python of its own.
START_KEYS = ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES",
              "LC_NUMERIC", "LC_TIME", "LC_MONETARY")

for module in ("openpyxl", "xlrd", "xlwt", "rdflib", "lxml.etree", "lxml.html", "csv", "json",
               "zipfile", "sqlite3", "hashlib", "decimal", "datetime", "xml.dom.minidom",
               "xml.etree.ElementTree", "runpy", "traceback", "io", "atexit", "site"):
    try:
        __import__(module)
    except Exception:
        pass

import atexit  # noqa: E402
import io  # noqa: E402
import runpy  # noqa: E402
import traceback  # noqa: E402
import types  # noqa: E402


def starting_env():
    return {key: value for key, value in os.environ.items()
            if key in START_KEYS or key.startswith("PYTHON")}


def read_request(conn):
    """The request: a length, then NUL-separated fields; fds 0, 1 and 2 of the client with it."""
    head, fds, _, _ = socket.recv_fds(conn, 4, 3)
    if len(head) < 4 or len(fds) != 3:
        for fd in fds:
            os.close(fd)
        return None, []
    size = struct.unpack("=I", head)[0]
    data = b""
    while len(data) < size:
        part = conn.recv(size - len(data))
        if not part:
            break
        data += part
    fields = data.split(b"\0")
    if len(data) != size or not fields or fields[-1] != b"":
        for fd in fds:
            os.close(fd)
        return None, []
    return fields[:-1], fds


def parse(fields):
    """cwd, umask, limits, argv, env; None when malformed."""
    try:
        cwd = os.fsdecode(fields[0])
        umask = int(fields[1])
        limits = fields[2].decode()
        argc = int(fields[3])
        argv = [os.fsdecode(f) for f in fields[4:4 + argc]]
        env = {}
        for item in fields[4 + argc:]:
            key, _, value = item.partition(b"=")
            env[os.fsdecode(key)] = os.fsdecode(value)
        return cwd, umask, limits, argv, env
    except Exception:
        return None


def own_limits():
    import resource
    return ",".join(str(resource.getrlimit(which)[0]) for which in (
        resource.RLIMIT_AS, resource.RLIMIT_DATA, resource.RLIMIT_FSIZE, resource.RLIMIT_CPU,
        resource.RLIMIT_NOFILE, resource.RLIMIT_STACK))


def takes(cwd, argv, env, limits, own_env, own_limit_text):
    """Whether this process runs the request as python3 itself would."""
    if len(argv) < 2 or limits != own_limit_text:
        return False
    if argv[1] == "-c":
        if len(argv) < 3:
            return False
    elif argv[1].startswith("-") or not os.path.isfile(os.path.join(cwd, argv[1])):
        # A script that is not there is python's own to say.
        return False
    if {k: v for k, v in env.items() if k in START_KEYS or k.startswith("PYTHON")} != own_env:
        return False
    home = env.get("HOME", "")
    user_site = os.path.join(home, ".local", "lib",
                             "python%d.%d" % sys.version_info[:2], "site-packages")
    return not (home and os.path.isdir(user_site))


def std_stream(fd, mode, model):
    raw = io.FileIO(fd, mode, closefd=False)
    tty = raw.isatty()
    buffered = io.BufferedReader(raw) if mode == "r" else io.BufferedWriter(raw)
    return io.TextIOWrapper(buffered, encoding=model.encoding, errors=model.errors,
                            line_buffering=tty or fd == 2)


def flush(stream):
    try:
        stream.flush()
    except BaseException:
        pass


def run_child(conn, cwd, umask, argv, env, fds):
    """In the forked child: becomes python3 ARGV run in CWD and ends with its exit status, which
    it also tells the client itself (the server tells it again, and a death by a signal), so that
    a run whose server ended meanwhile still ends with its status."""
    code = 1
    try:
        os.setpgid(0, 0)
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGCHLD):
            signal.signal(signum, signal.SIG_DFL)
        signal.signal(signal.SIGINT, signal.default_int_handler)
        for target, fd in enumerate(fds):
            os.dup2(fd, target)
            os.close(fd)
        os.chdir(cwd)
        os.umask(umask)
        os.environ.clear()
        os.environ.update(env)
        models = (sys.__stdin__, sys.__stdout__, sys.__stderr__)
        sys.stdin = sys.__stdin__ = std_stream(0, "r", models[0])
        sys.stdout = sys.__stdout__ = std_stream(1, "w", models[1])
        sys.stderr = sys.__stderr__ = std_stream(2, "w", models[2])
        main = types.ModuleType("__main__")
        sys.modules["__main__"] = main
        try:
            if argv[1] == "-c":
                sys.argv = ["-c"] + argv[3:]
                sys.path[0] = ""
                exec(compile(argv[2], "<string>", "exec"), main.__dict__)
            else:
                # As python runs a script: argv[0] as given, __file__ and the code's name whole.
                path = os.path.abspath(argv[1])
                sys.argv = argv[1:]
                sys.path[0] = os.path.dirname(os.path.realpath(argv[1]))
                with io.open_code(path) as source:
                    code_object = compile(source.read(), path, "exec")
                main.__dict__.update(__file__=path, __cached__=None)
                exec(code_object, main.__dict__)
            code = 0
        except SystemExit as stop:
            if stop.code is None:
                code = 0
            elif isinstance(stop.code, int):
                code = stop.code & 0xFF
            else:
                flush(sys.stdout)
                print(stop.code, file=sys.stderr)
                code = 1
        except BaseException as error:
            flush(sys.stdout)
            # As python shows it: without this file's and runpy's frames.
            trace = error.__traceback__
            while trace and (trace.tb_frame.f_code.co_filename in (__file__, runpy.__file__)
                             or trace.tb_frame.f_code.co_filename.startswith("<frozen runpy")):
                trace = trace.tb_next
            traceback.print_exception(type(error), error, trace)
            code = 1
        try:
            atexit._run_exitfuncs()
        except BaseException:
            pass
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except BaseException:
                code = code or 120
        try:
            conn.sendall(b"exit %d\n" % code)
        except BaseException:
            pass
    finally:
        os._exit(code)


def main():
    # The forked runs share this process's pages until they write them: a collection of the
    # objects imported here would write every one of them in each run.
    import gc
    gc.collect()
    gc.freeze()
    folder = sys.argv[1]
    os.chdir(folder)
    own_env = starting_env()
    own_limit_text = own_limits()
    temporary = "sock.%d" % os.getpid()
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(temporary)
    listener.listen(64)
    os.rename(temporary, "sock")
    inode = os.stat("sock").st_ino
    with open("pid.tmp", "w") as out:
        out.write("%d\n" % os.getpid())
    os.rename("pid.tmp", "pid")
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, ("listen", None))
    running = {}  # pid -> (conn, pidfd)
    last = time.monotonic()
    while True:
        events = selector.select(timeout=5)
        for key, _ in events:
            kind, data = key.data
            if kind == "listen":
                try:
                    conn, _ = listener.accept()
                except OSError:
                    continue
                last = time.monotonic()
                conn.settimeout(10)
                try:
                    fields, fds = read_request(conn)
                except OSError:
                    fields, fds = None, []
                request = parse(fields) if fields else None
                if not request or not takes(request[0], request[3], request[4], request[2],
                                            own_env, own_limit_text):
                    for fd in fds:
                        os.close(fd)
                    try:
                        conn.sendall(b"no\n")
                    except OSError:
                        pass
                    conn.close()
                    continue
                cwd, umask, _, argv, env = request
                pid = os.fork()
                if pid == 0:
                    listener.close()
                    selector.close()
                    run_child(conn, cwd, umask, argv, env, fds)
                for fd in fds:
                    os.close(fd)
                try:
                    conn.sendall(b"ok %d\n" % pid)
                except OSError:
                    pass
                pidfd = os.pidfd_open(pid)
                running[pid] = (conn, pidfd)
                selector.register(pidfd, selectors.EVENT_READ, ("child", pid))
                selector.register(conn, selectors.EVENT_READ, ("client", pid))
            elif kind == "child":
                pid = data
                conn, pidfd = running.pop(pid)
                _, status = os.waitpid(pid, 0)
                selector.unregister(pidfd)
                os.close(pidfd)
                try:
                    selector.unregister(conn)
                except (KeyError, ValueError):
                    pass
                if os.WIFSIGNALED(status):
                    answer = b"signal %d\n" % os.WTERMSIG(status)
                else:
                    answer = b"exit %d\n" % os.WEXITSTATUS(status)
                try:
                    conn.sendall(answer)
                except OSError:
                    pass
                conn.close()
                last = time.monotonic()
            elif kind == "client":
                # The client went away (it was stopped): so does its run.
                pid = data
                if pid in running:
                    try:
                        os.killpg(pid, signal.SIGKILL)
                    except OSError:
                        pass
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
                    try:
                        selector.unregister(running[pid][0])
                    except (KeyError, ValueError):
                        pass
        if not running and time.monotonic() - last > IDLE_SECONDS:
            break
        try:
            if os.stat("sock").st_ino != inode:
                if not running:
                    return
        except OSError:
            if not running:
                return
    try:
        if os.stat("sock").st_ino == inode:
            os.unlink("sock")
    except OSError:
        pass


if __name__ == "__main__":
    main()
