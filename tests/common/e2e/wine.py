"""Running Windows programs under Wine: paths as they see them, the
environment, the Wine user's temporary folder and the user languages."""

import os
import shutil
import subprocess
import tempfile

from .backend import BUILD, LINUX, WINE_RUN


def windows_path(path):
    """The path a Windows program sees for a Linux path (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_base_environment():
    """The environment of a Wine run: no display (so a failure box cannot
    wait for a user), no leftover test-VM settings, English."""
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("ZEMBRA_TESTVM_") or name in ("DISPLAY", "WAYLAND_DISPLAY"):
            del env[name]
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    env["LANG"] = "en_US.UTF-8"
    env["ZEMBRA_BUILD"] = BUILD
    return env


def wine_command(args, env=None, timeout=60, cwd=None, stdin=subprocess.DEVNULL):
    """Runs `wine ARGS` through the wrapper; returns the CompletedProcess
    (output as bytes)."""
    return subprocess.run([WINE_RUN] + list(args), env=env or wine_base_environment(), cwd=cwd,
                          stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)


def wine_temp_folder():
    """The Wine user's temporary folder, as (Windows path, Linux path)."""
    out = wine_command(["cmd", "/c", "echo %TEMP%"]).stdout.decode().strip()
    linux = wine_command(["winepath", "-u", out]).stdout.decode().strip()
    return out, linux


_LOCALES = {"en": "en_US.UTF-8", "de": "de_DE.UTF-8", "es": "es_ES.UTF-8"}


def locale_folder():
    """A folder with the Linux locales the Wine tests use, built once in the
    build tree with localedef; None when they cannot be built. Wine takes the
    user's language from the Linux locale, and the text of a console from its
    character set: without the locale installed, LANG is ignored and accents
    turn into plain letters."""
    folder = os.path.join(BUILD, "e2e-wine-locales")
    if all(os.path.isdir(os.path.join(folder, name)) for name in _LOCALES.values()):
        return folder
    if not shutil.which("localedef"):
        return None
    os.makedirs(folder, exist_ok=True)
    for locale in _LOCALES.values():
        target = os.path.join(folder, locale)
        if os.path.isdir(target):
            continue
        # Built beside and renamed, so that tests running at once never see
        # half a locale.
        work = tempfile.mkdtemp(dir=folder)
        name, charset = locale.split(".")
        built = subprocess.run(["localedef", "-i", name, "-f", charset, os.path.join(work, locale)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        try:
            if built in (0, 1):  # 1: built, with warnings
                os.rename(os.path.join(work, locale), target)
        except OSError:
            pass  # another test was faster
        shutil.rmtree(work, True)
        if not os.path.isdir(target):
            return None
    return folder


def language(lang):
    """The environment variables that give a program the user language
    "en", "es" or "de" on this back end."""
    if LINUX:
        return {"LANG": "C.UTF-8" if lang == "en" else _LOCALES[lang]}
    locale = _LOCALES[lang]
    folder = locale_folder()
    if folder:
        return {"LANG": locale, "LOCPATH": folder}
    return {"LANG": locale, "LC_ALL": locale}  # the language, but no accents
