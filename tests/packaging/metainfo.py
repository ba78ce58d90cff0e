#!/usr/bin/python3
"""The metainfo as the newest AppStream validator (1.x) judges it, without the network.

Debian 12's appstreamcli (0.16) passes what a newer one fails, and lintian runs the newer one
on the package in unstable: a metainfo that 0.16 accepts failed the package build there. So
the rules that 1.x added or made stricter are checked here, whatever appstreamcli this
machine has, and then that appstreamcli's own verdict, with every hint down to pedantic
ones, is read: any issue at all fails, but for those accepted on purpose below.

    metainfo.py METAINFO DESKTOP_ID              checks the file (or a folder's one); exit code 1 on a problem
    metainfo.py --self-test METAINFO DESKTOP_ID  that, and each broken copy of it must fail
"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LANG = "{http://www.w3.org/XML/1998/namespace}lang"

# Accepted on purpose: the project has no homepage, and an invented address would be worse
# than none (the newer validator's own list of issues a component may demote names this
# one for that case). Debian 12's validator does not know the developer element yet.
ACCEPTED = {"url-homepage-missing"}
ACCEPTED_BEFORE_1_0 = {("unknown-tag", "developer")}

# The licences AppStream vets for metadata, and the categories a catalog drops.
METADATA_LICENSES = {"FSFAP", "MIT", "0BSD", "CC0-1.0", "CC-BY-3.0", "CC-BY-4.0", "CC-BY-SA-3.0", "CC-BY-SA-4.0",
                     "GFDL-1.1", "GFDL-1.2", "GFDL-1.3", "BSL-1.0", "FTL", "FSFUL"}
IGNORED_CATEGORIES = {"GTK", "Qt", "KDE", "GNOME", "Motif", "Java", "GUI", "Application", "XFCE", "DDE"}
# What a player who reads no Japanese searches for.
ENGLISH_KEYWORDS = {"mental arithmetic", "addition", "math", "quiz"}


def untranslated(parent, tag):
    return [e for e in parent.findall(tag) if e.get(LANG) is None]


def text(element):
    return "".join(element.itertext()).strip() if element is not None else ""


def newer_rules(root, desktop_id):
    """The issues (tag, detail) the newest validator raises as warnings or errors."""
    issues = []
    add = lambda tag, detail="": issues.append((tag, detail))

    if root.tag != "component" or root.get("type") != "desktop-application":
        add("component-type", root.get("type") or root.tag)
    cid = text(root.find("id"))
    parts = cid.split(".")
    if len(parts) < 3 or not all(re.fullmatch(r"[a-z0-9_-]+", p) for p in parts):
        add("cid-desktopapp-is-not-rdns", cid)
    if any("-" in p for p in parts[:-1]):
        add("cid-rdns-contains-hyphen", cid)

    if text(root.find("metadata_license")) not in METADATA_LICENSES:
        add("metadata-license-invalid", text(root.find("metadata_license")))
    if not text(root.find("project_license")):
        add("project-license-missing")

    names = untranslated(root, "name")
    if len(names) != 1 or not text(names[0]):
        add("name-missing")
    elif len(text(names[0])) > 48:
        add("component-name-too-long", text(names[0]))
    elif text(names[0]).endswith("."):
        add("name-has-dot-suffix", text(names[0]))
    summaries = untranslated(root, "summary")
    if len(summaries) != 1 or not text(summaries[0]):
        add("summary-missing")
    else:
        summary = text(summaries[0])
        if len(summary) > 100:
            add("summary-too-long", summary)
        if summary.endswith("."):
            add("summary-has-dot-suffix", summary)
        if not summary[0].isupper():
            add("summary-first-word-not-capitalized", summary)

    description = root.find("description")
    if description is None:
        add("app-description-required")
    else:
        if (description.text or "").strip():
            add("description-spurious-text", description.text.strip())
        paragraphs = list(description)
        if not any(p.get(LANG) is None for p in paragraphs):
            add("untranslated-description-missing")
        for p in paragraphs:
            if (p.tail or "").strip():
                add("description-spurious-text", p.tail.strip())
            if p.tag not in ("p", "ul", "ol"):
                add("description-markup-invalid", p.tag)
            elif p.tag == "p" and any(c.tag not in ("em", "code") for c in p):
                add("description-para-markup-invalid", p.tag)

    developers = root.findall("developer")
    if root.find("developer_name") is not None:
        add("developer-name-tag-deprecated")
    if len(developers) != 1:
        add("developer-info-missing")
    else:
        developer = developers[0]
        devid = developer.get("id")
        if devid is None:
            add("developer-id-missing")
        elif ("." not in devid and "@" not in devid) or not re.fullmatch(r"[a-z0-9!-/:-@\[-`{-~]+", devid):
            add("developer-id-invalid", devid)
        if not untranslated(developer, "name") or not text(untranslated(developer, "name")[0]):
            add("developer-name-missing")
        elif re.search(r"https?://|www\.", text(untranslated(developer, "name")[0])):
            add("developer-name-has-url")

    for url in root.findall("url"):
        if not re.fullmatch(r"https://\S+", text(url)):
            add("url-not-secure", text(url))

    launchables = root.findall("launchable")
    if not any(l.get("type") == "desktop-id" and text(l) == desktop_id for l in launchables):
        add("desktop-app-launchable-missing", desktop_id)

    rating = root.find("content_rating")
    if rating is None or rating.get("type") not in ("oars-1.0", "oars-1.1"):
        add("content-rating-missing")
    categories = [text(c) for c in root.findall("categories/category")]
    if categories and all(c in IGNORED_CATEGORIES or c.startswith("X-") for c in categories):
        add("all-categories-ignored")

    releases = root.findall("releases/release")
    if not releases:
        add("releases-info-missing")
    for release in releases:
        if not release.get("version"):
            add("release-version-missing")
        if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", release.get("date") or ""):
            add("release-time-missing", release.get("date") or "")

    keywords = {text(k) for k in root.findall("keywords/keyword") if k.get(LANG) is None}
    if not ENGLISH_KEYWORDS <= keywords:
        add("english-keywords-missing", ", ".join(sorted(ENGLISH_KEYWORDS - keywords)))
    if not any(k.get(LANG) == "ja" for k in root.findall("keywords/keyword")):
        add("japanese-keywords-missing")
    return issues


def appstreamcli_issues(path):
    """What this machine's appstreamcli says, every hint: (version, [(tag, hint)])."""
    if shutil.which("appstreamcli") is None:
        return None, [("appstreamcli-missing", "run make deps")]
    run = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--format=yaml", path],
                         capture_output=True, text=True)
    # YAML either way: AppStream 0.16 writes the block style, 1.x the flow style (JSON-like,
    # with long texts folded by a backslash at the line's end). Only the keys are read.
    report = re.sub(r"\\\n\s*", "", run.stdout)
    match = re.search(r"(?m)^\s*\"?Validator\"?\s*:\s*['\"]?([0-9][0-9.]*)", report)
    version = match.group(1) if match else None
    starts = [m for m in re.finditer(r"(?m)^\s*(?:-\s*)?\"?tag\"?\s*:\s*['\"]?([a-z0-9-]+)", report)]
    found = []
    for i, m in enumerate(starts):
        block = report[m.end():starts[i + 1].start() if i + 1 < len(starts) else len(report)]
        hint = re.search(r"(?m)^\s*\"?hint\"?\s*:\s*['\"]?([^'\"\n]*)", block)
        found.append((m.group(1), hint.group(1) if hint else ""))
    if version is None or (run.returncode != 0 and not found):
        found.append(("appstreamcli-report-unread", (run.stderr + report).strip()[:2000]))
    version = tuple(int(x) for x in re.findall(r"\d+", version or "")[:3]) or None
    return version, found


def check(path, desktop_id):
    root = ET.parse(path).getroot()
    problems = [f"the newest validator's rule {tag}: {detail}" for tag, detail in newer_rules(root, desktop_id)
                if tag not in ACCEPTED]
    version, issues = appstreamcli_issues(path)
    for tag, hint in issues:
        if tag in ACCEPTED:
            continue
        if version is not None and version < (1, 0) and (tag, hint) in ACCEPTED_BEFORE_1_0:
            continue
        problems.append(f"appstreamcli {'.'.join(map(str, version or ()))}: {tag} {hint}")
    return problems


# Broken copies of a good metainfo, each with the issue the newest validator has for it.
BREAKAGES = [
    ("developer-info-missing", lambda r: r.remove(r.find("developer"))),
    ("developer-id-missing", lambda r: r.find("developer").attrib.pop("id")),
    ("developer-id-invalid", lambda r: r.find("developer").set("id", "Numo")),
    ("developer-name-missing", lambda r: r.find("developer").remove(r.find("developer/name"))),
    ("developer-name-tag-deprecated", lambda r: ET.SubElement(r, "developer_name").__setattr__("text", "x")),
    ("summary-too-long", lambda r: untranslated(r, "summary")[0].__setattr__("text", "Sums " * 30)),
    ("summary-has-dot-suffix", lambda r: untranslated(r, "summary")[0].__setattr__("text", "Sums.")),
    ("component-name-too-long", lambda r: untranslated(r, "name")[0].__setattr__("text", "N" * 49)),
    ("description-spurious-text", lambda r: r.find("description").__setattr__("text", "loose words")),
    ("untranslated-description-missing",
     lambda r: [p.set(LANG, "ja") for p in r.find("description")]),
    ("cid-rdns-contains-hyphen", lambda r: r.find("id").__setattr__("text", "org.ex-ample.numo")),
    ("metadata-license-invalid", lambda r: r.find("metadata_license").__setattr__("text", "GPL-3.0-or-later")),
    ("project-license-missing", lambda r: r.remove(r.find("project_license"))),
    ("url-not-secure", lambda r: ET.SubElement(r, "url", type="homepage").__setattr__("text", "http://x.example")),
    ("desktop-app-launchable-missing", lambda r: r.remove(r.find("launchable"))),
    ("release-time-missing", lambda r: r.find("releases/release").attrib.pop("date")),
    ("english-keywords-missing", lambda r: [r.find("keywords").remove(k) for k in
                                            [k for k in r.findall("keywords/keyword") if k.get(LANG) is None]]),
]


def self_test(path, desktop_id):
    passed = failed = 0
    problems = check(path, desktop_id)
    if problems:
        print("FAIL: the metainfo itself: " + "; ".join(problems))
        failed += 1
    else:
        passed += 1
    with tempfile.TemporaryDirectory() as work:
        for tag, breakage in BREAKAGES:
            tree = ET.parse(path)
            breakage(tree.getroot())
            copy = f"{work}/{tag}.metainfo.xml"
            tree.write(copy, encoding="UTF-8", xml_declaration=True)
            found = [t for t, _ in newer_rules(tree.getroot(), desktop_id)]
            if tag in found and check(copy, desktop_id):
                passed += 1
            else:
                print(f"FAIL: a metainfo with {tag} is not rejected (found: {found})")
                failed += 1
    print(f"{passed} passed, {failed} failed")
    return failed == 0


def one_metainfo(path):
    """PATH, or the one metainfo file in the folder PATH."""
    import os, glob
    if not os.path.isdir(path):
        return path
    found = glob.glob(os.path.join(path, "*.metainfo.xml"))
    if len(found) != 1:
        sys.exit(f"FAIL: {len(found)} metainfo files in {path}, not one\n0 passed, 1 failed")
    return found[0]


if __name__ == "__main__":
    sys.argv[-2] = one_metainfo(sys.argv[-2]) if len(sys.argv) > 2 else sys.argv[-2]
    if len(sys.argv) == 4 and sys.argv[1] == "--self-test":
        sys.exit(0 if self_test(sys.argv[2], sys.argv[3]) else 1)
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    problems = check(sys.argv[1], sys.argv[2])
    for problem in problems:
        print("FAIL: " + problem)
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    sys.exit(1 if problems else 0)
