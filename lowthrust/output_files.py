"""Output files (tables, figures) written whole, and only as regular files.

A file is written to a temporary file beside it that then replaces it: a write that fails leaves an earlier file of
that name whole. A destination that exists and is not a regular file (a symbolic link, a pipe, a device, a folder) is
refused without being opened: writing through a link would change a file elsewhere, and opening a pipe would wait for
a reader. The extension's own files (the trajectory file and the report) follow the same rules.

Threads: every function is safe to call from several threads, for different paths.
"""
import contextlib
import errno
import os
import stat
import threading

# Longest name of one file of a folder, bytes, on the file systems Linux mounts.
_LONGEST_FILE_NAME = 255

# What a destination that is not a regular file is, as the refusal says it.
_KINDS = ((stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a pipe (FIFO)"), (stat.S_ISCHR, "a device"),
          (stat.S_ISBLK, "a device"), (stat.S_ISSOCK, "a socket"))


def _refusal(path):
    """Why what exists at `path` is no file to replace, or None when nothing is there or a regular file is."""
    try:
        mode = os.lstat(path).st_mode
    except OSError:
        return None
    if stat.S_ISREG(mode):
        return None
    if stat.S_ISDIR(mode):
        return os.strerror(errno.EISDIR)
    kind = next(name for test, name in _KINDS if test(mode))
    return "it is %s, not a regular file" % kind


def _refuse(path):
    refusal = _refusal(path)
    if refusal:
        raise OSError(errno.EEXIST, refusal, os.fspath(path))


def temporary_path(path):
    """A temporary name beside `path` for a file that replaces it once complete: "<name>.partial-<pid>-<thread>", the
    name cut so that the whole stays within the system's limit of a file name."""
    folder, name = os.path.split(os.fspath(path))
    suffix = ".partial-%d-%d" % (os.getpid(), threading.get_ident() % 100000)
    return os.path.join(folder, os.fsdecode(os.fsencode(name)[:max(1, _LONGEST_FILE_NAME - len(suffix))]) + suffix)


def write_fault(path):
    """Why no file could be written at `path`, found without opening it (a temporary file is made beside it and
    removed again), as the system says it ("Permission denied") or the refusal of what is there; None when one could.
    """
    refusal = _refusal(path)
    if refusal:
        return refusal
    if len(os.fsencode(os.path.basename(os.fspath(path)))) > _LONGEST_FILE_NAME:
        return os.strerror(errno.ENAMETOOLONG)
    temporary = temporary_path(path)
    try:
        os.close(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666))
    except OSError as error:
        return error.strerror or str(error)
    os.remove(temporary)
    return None


@contextlib.contextmanager
def written_whole(path):
    """The block writes the temporary file it is given, which then replaces `path`: a block that fails leaves neither
    a truncated file nor the temporary one, and an earlier file of that name whole. OSError, naming `path`, when what
    is there is not a regular file or the file cannot be written."""
    _refuse(path)
    temporary = temporary_path(path)
    try:
        try:
            yield temporary
            os.replace(temporary, path)
        except OSError as error:
            # The user's file is what failed, not the temporary one.
            if error.filename == temporary and error.strerror:
                raise OSError(error.errno, error.strerror, os.fspath(path)) from None
            raise
    except BaseException:
        with contextlib.suppress(OSError):
            os.remove(temporary)
        raise


def open_in_place(path):
    """`path` opened for writing text from its start (created, or an earlier regular file emptied), for a file that
    grows while it is written (a table whose rows are appended as they come). Refuses, as written_whole does, what is
    not a regular file, without following a link or waiting on a pipe."""
    _refuse(path)
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC
    descriptor = os.open(path, flags, 0o666)
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        raise OSError(errno.EEXIST, "it is not a regular file", os.fspath(path))
    os.set_blocking(descriptor, True)
    return os.fdopen(descriptor, "w", newline="")
