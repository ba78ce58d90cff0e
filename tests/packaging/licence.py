#!/usr/bin/python3
"""The project's licence, said alike everywhere a user or a distribution reads it: LICENSE is
the MIT licence, debian/copyright is machine-readable (DEP-5, read by Debian's own parser)
and gives every file of the sources a licence whose text it holds, the same MIT text, and
the metainfo's licences are the ones debian/copyright gives its file.

    licence.py SOURCE METAINFO_FOLDER
"""
import glob
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

from debian.copyright import Copyright, NotMachineReadableError

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
passed = failed = 0


def check(what, ok):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL: " + what)


def words(text):
    """The licence's words, whatever the wrapping, the indent and DEP-5's "." lines."""
    return re.sub(r"\s+", " ", re.sub(r"(?m)^\s*\.\s*$", "", text)).strip()


def source_files(source):
    """The files of the sources: a checkout's, or the tree less what builds put there."""
    if os.path.exists(os.path.join(source, ".git")):
        out = subprocess.run(["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True, check=True).stdout
        return [f for f in out.splitlines() if os.path.isfile(os.path.join(source, f))]
    # A Debian build's tree: its build folder and debhelper's files are not sources.
    built = re.compile(r"^(obj-[^/]+|build[^/]*|debian/(numo|tmp|\.debhelper)|debian/(files|debhelper-build-stamp|"
                       r".*\.substvars|.*\.debhelper\.log))(/|$)")
    found = []
    for folder, _, files in os.walk(source):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), source)
            if not built.match(rel):
                found.append(rel)
    return found


source, metainfo_folder = sys.argv[1:3]
with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
    licence = f.read()
check("LICENSE is the MIT licence", licence.startswith("MIT License\n")
      and "Permission is hereby granted, free of charge" in licence
      and re.search(r"(?m)^Copyright \(c\) \d{4} \S", licence) is not None)

try:
    with open(os.path.join(source, "debian/copyright"), encoding="utf-8") as f:
        copyright = Copyright(f, strict=True)
except (NotMachineReadableError, ValueError) as e:
    print(f"FAIL: debian/copyright is not machine-readable: {e}\n{passed} passed, {failed + 1} failed")
    sys.exit(1)
check("debian/copyright names the DEP-5 format", copyright.header.format == FORMAT)
standalone = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}

files = source_files(source)
check("the sources have files to check (%d)" % len(files), len(files) > 50)
unlicensed, without_text, not_mit = [], [], []
for name in files:
    paragraph = copyright.find_files_paragraph(name)
    if paragraph is None or paragraph.license is None:
        unlicensed.append(name)
        continue
    synopsis = paragraph.license.synopsis
    if not (paragraph.license.text or standalone.get(synopsis)):
        without_text.append(name)
    if synopsis != "MIT":
        not_mit.append(f"{name} ({synopsis})")
check("every file of the sources has a licence in debian/copyright (not: %s)" % unlicensed[:5], not unlicensed)
check("every licence debian/copyright gives has its text (not: %s)" % without_text[:5], not without_text)
check("every file is the project's own, under MIT (not: %s)" % not_mit[:5], not not_mit)
# LICENSE's permission and disclaimer, word for word.
mit = words(standalone.get("MIT") or "")
check("debian/copyright's MIT text is LICENSE's", mit != "" and mit in words(licence))

# What lintian compares too: the licence the metainfo gives its data is its file's.
found = glob.glob(os.path.join(metainfo_folder, "*.metainfo.xml"))
check("one metainfo file in %s" % metainfo_folder, len(found) == 1)
if found:
    root = ET.parse(found[0]).getroot()
    source_paragraph = copyright.find_files_paragraph("desktop/numo.metainfo.xml.in")
    given = source_paragraph.license.synopsis if source_paragraph else None
    check("the metainfo's metadata_license is its file's licence in debian/copyright (%s)" % given,
          root.findtext("metadata_license") == given)
    check("the metainfo's project_license is the project's, MIT", root.findtext("project_license") == "MIT")
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
