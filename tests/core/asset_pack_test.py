"""asset-pack end to end, chiefly its check of the files a served page refers
to: a src attribute or a playDemoVideo call naming a file that is not served
fails the packing and names the file; references to other origins, to the
page itself and to files served by another table (--also-served) do not.
Then the assembly of a --document from its include lines: the document
served, or the failure naming the file and line of the include."""
import os
import subprocess
import sys
import tempfile

packer = sys.argv[1]
failures = []

VIDEO_BUTTON = "<button onclick=\"playDemoVideo('{}')\">watch</button>"

# (what, files of the packed folder, files of an --also-served folder,
#  names the failure must give (none: packing succeeds))
CASES = [
    ("every reference served",
     {"index.html": '<img src="a.png"><video src=\'clip.mp4\'></video>' + VIDEO_BUTTON.format("b.mp4"),
      "a.png": "", "clip.mp4": "", "b.mp4": ""}, {}, []),
    ("a src attribute names a missing picture",
     {"index.html": '<p>x</p>\n<img alt="x" src="missing.png">', "a.png": ""}, {}, ['"missing.png"']),
    ("unquoted and upper-case attributes count too",
     {"index.html": "<IMG SRC=gone.png>"}, {}, ['"gone.png"']),
    ("a playDemoVideo call names a missing video",
     {"index.html": VIDEO_BUTTON.format("exist.mp4") + "\n" + VIDEO_BUTTON.format("there.mp4"),
      "there.mp4": ""}, {}, ['"exist.mp4"']),
    ("each missing file is named, with its line",
     {"index.html": '<img src="one.png">\n<img src="two.png">\n<script>playDemoVideo("three.mp4");</script>'},
     {}, ['index.html:1:', '"one.png"', 'index.html:2:', '"two.png"', 'index.html:3:', '"three.mp4"']),
    ("query, fragment, percent-escapes and dot segments resolve to the served file",
     {"index.html": '<img src="./a%2Epng?x=1#top"><img src="sub/../a.png"><img src="/a.png">', "a.png": ""}, {}, []),
    ("a page in a folder refers relative to its folder",
     {"guide/index.html": '<img src="pic.png"><img src="../top.png">', "guide/pic.png": "", "top.png": ""},
     {}, []),
    ("... and a file beside the root page is not beside it",
     {"guide/index.html": '<img src="top.png">', "top.png": ""}, {}, ['"top.png"', "guide/top.png"]),
    ("other origins, data: URLs, fragments and empty values are not ours",
     {"index.html": '<img src="https://example.org/x.png"><img src="//cdn.example/y.png">'
                    '<img src="data:image/png;base64,AAAA"><iframe src="#top"></iframe><img src="">'},
     {}, []),
    ("scripts, style sheets and comments are not markup",
     {"index.html": "<script>video.src = 'not-a-tag.mp4'; const s = '<img src=\"in-script.png\">';</script>"
                    "<style>/* <img src=\"in-style.png\"> */</style><!-- <img src=\"commented.png\"> -->"
                    "<script>function playDemoVideo(src) {}</script>"},
     {}, []),
    ("files served by another table count as served",
     {"index.html": VIDEO_BUTTON.format("exist.mp4") + '<img src="a.png">', "a.png": ""},
     {"exist.mp4": ""}, []),
    ("a name without its .html, a folder and the root find their pages, as requests do",
     {"index.html": '<iframe src="about"></iframe><iframe src="guide/"></iframe><iframe src="/"></iframe>',
      "about.html": "", "guide/index.html": ""}, {}, []),
    ("names are compared exactly, case included",
     {"index.html": '<img src="A.png">', "a.png": ""}, {}, ['"A.png"']),
    # Found by pack_document_fuzz: the message was cut at the NUL byte, and
    # with it the names of the files after it.
    ("a control byte in a name is written escaped, and the names after it are kept",
     {"index.html": '<img src="a\x00b.png">\n<img src="after\x1b.png">\n<img src="last.png">'},
     {}, ['"a\\x00b.png"', "no served file is a\\x00b.png", '"after\\x1B.png"', '"last.png"']),
    ("only pages are read for references",
     {"index.html": "<p>page</p>", "notes.txt": '<img src="missing.png">'}, {}, []),
    # Not a reference case: files with the same bytes share a cache entry and
    # are compressed side by side.
    ("many files with the same bytes pack together",
     {"index.html": "".join(f'<img src="{i}.png">' for i in range(24)),
      **{f"{i}.png": "same bytes" for i in range(24)}}, {}, []),
]



# (what, files of the document's folder, the served document assembled from
#  "index.html" (none: packing fails), names the failure must give)
DOCUMENT_CASES = [
    ("a style sheet include line is replaced by the style sheet",
     {"index.html": "<style>\n  /* @include style.css */\n</style>\n", "style.css": "p { color: red; }"},
     "<style>\np { color: red; }\n</style>\n", []),
    ("a script include line is replaced by the script, and so are its own include lines",
     {"index.html": "<script>\n// @include ui/app.js\n</script>\n",
      "ui/app.js": "// @include game/part.js\nconst app = 1;\n", "ui/game/part.js": "class Part {}\n",
      # Includes are relative to the including file, not to the document.
      "game/part.js": "class Elsewhere {}\n"},
     "<script>\nclass Part {}\nconst app = 1;\n</script>\n", []),
    ("blanks around an include line and a CRLF line end belong to the line",
     {"index.html": "<style>\r\n\t/* @include  style.css  */ \r\n</style>", "style.css": "p {}\r\n"},
     "<style>\r\np {}\r\n</style>", []),
    ("an empty included file leaves nothing, and lines that only mention an include stay",
     {"index.html": "<p>// @include empty.js</p>\n// @include empty.js\n/* @include, says the note */ p {}\n",
      "empty.js": ""},
     "<p>// @include empty.js</p>\n/* @include, says the note */ p {}\n", []),
    ("a missing style sheet is refused with the page and the line",
     {"index.html": "<style>\n/* @include absent.css */\n</style>"}, None,
     ["index.html:2: included file not found", "absent.css"]),
    ("a missing file that an included file includes names both places",
     {"index.html": "<script>\n// @include app.js\n</script>", "app.js": "const a = 1;\n// @include gone.js\n"},
     None, ["app.js:2 (included from ", "index.html:2): included file not found", "gone.js"]),
    ("a style sheet include line without its */ is refused",
     {"index.html": "<style>\n/* @include style.css\np {}\n</style>", "style.css": ""}, None,
     ['index.html:2: the include line does not end with "*/"']),
    ("an include line that names no file is refused",
     {"index.html": "<style>/* x */\n/* @include */\n</style>"}, None,
     ["index.html:2: the include line names no file"]),
    ("a folder is not a file to include",
     {"index.html": "// @include game\n", "game/part.js": ""}, None, ["index.html:1: included file not found"]),
    ("an include cycle is refused",
     {"index.html": "// @include a.js\n", "a.js": "// @include b.js\n", "b.js": "\n// @include a.js\n"},
     None, ["b.js:2 (included from ", "a.js:1, from ", "index.html:1): include cycle:", "a.js includes itself"]),
    ("what an included file refers to is checked like the page",
     {"index.html": "<script>\n// @include app.js\n</script>", "app.js": "playDemoVideo('missing.mp4');\n"},
     None, ['index.html:2: the playDemoVideo call names "missing.mp4"']),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


for what, files, elsewhere, named in CASES:
    with tempfile.TemporaryDirectory() as work:
        served = os.path.join(work, "served")
        other = os.path.join(work, "other")
        write_tree(served, files)
        args = [packer, "--name", "t", "--out", os.path.join(work, "out"), "--dir", served]
        if elsewhere:
            write_tree(other, elsewhere)
            args += ["--also-served", other]
        run = subprocess.run(args, capture_output=True, text=True, timeout=60)
        if named:
            missing = [n for n in named if n not in run.stderr]
            if run.returncode == 0 or missing:
                failures.append(f"{what}: exit {run.returncode}, stderr {run.stderr!r} lacks {missing}")
        elif run.returncode != 0:
            failures.append(f"{what}: exit {run.returncode}, stderr {run.stderr!r}")
        elif f"{len(files)} files" not in run.stdout:
            failures.append(f"{what}: expected {len(files)} packed files, got {run.stdout!r}")

for what, files, document, named in DOCUMENT_CASES:
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "doc")
        out = os.path.join(work, "out")
        write_tree(folder, files)
        run = subprocess.run([packer, "--name", "t", "--out", out,
                              "--document", "index.html=" + os.path.join(folder, "index.html")],
                             capture_output=True, text=True, timeout=60)
        if document is None:
            missing = [n for n in named if n not in run.stderr]
            if run.returncode == 0 or missing:
                failures.append(f"{what}: exit {run.returncode}, stderr {run.stderr!r} lacks {missing}")
            continue
        if run.returncode != 0:
            failures.append(f"{what}: exit {run.returncode}, stderr {run.stderr!r}")
            continue
        with open(os.path.join(out, "served", "index.html"), "rb") as f:
            served = f.read().decode("utf-8")
        if served != document:
            failures.append(f"{what}: served {served!r}, expected {document!r}")
        elif "1 files" not in run.stdout:
            failures.append(f"{what}: an included file was served on its own: {run.stdout!r}")

for failure in failures:
    print("FAIL:", failure)
total = len(CASES) + len(DOCUMENT_CASES)
print(f"{total - len(failures)} of {total} cases passed")
sys.exit(1 if failures else 0)
