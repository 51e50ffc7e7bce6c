#!/usr/bin/env python3
"""Builds a reproducible work tree of many repositories for the scan benchmark.

REPOS repositories in groups of 100, about DIRS directories in all. Each
repository is a git repository (a .git directory with a few directories of its
own) holding manifests of one or more kinds: Cargo.toml workspaces with member
crates, package.json, Package.swift, go.mod, build.zig.zon and an Xcode project;
the manifests declare path dependencies on sibling repositories and on their
own members, and repository URLs that name other repositories. Each repository
also carries directories that a scan must not enter (target, node_modules,
.build, vendor, zig-out, DerivedData, ...) with manifests inside, source
directories nested a few levels deep up to the directory budget, and a few
manifests sit outside any repository.

Writes OUT_DIR.json beside the tree with the counts.

usage: gen_tree.py OUT_DIR --repos R --dirs D [--seed S]
"""
import argparse
import json
import os
import random
import shutil
import sys

VERSION = 3

KINDS = ["rust", "node", "swift", "go", "zig", "xcode", "mixed"]
SKIPPED = [".git", ".build", ".cargo", ".claude", ".next", ".swiftpm", ".venv", ".wrangler", ".zig-cache",
           "Carthage", "DerivedData", "Pods", "__pycache__", "build", "checkouts", "dist", "node_modules",
           "target", "vendor", "venv", "xcuserdata", "zig-out"]


class Tree:
    def __init__(self, root):
        self.root = root
        self.dirs = 0
        self.files = 0

    def mkdir(self, *parts):
        p = os.path.join(self.root, *parts)
        missing, q = 0, p
        while not os.path.isdir(q):
            missing += 1
            q = os.path.dirname(q)
        if missing:
            os.makedirs(p)
            self.dirs += missing
        return p

    def write(self, path, text):
        d = os.path.dirname(path)
        if not os.path.isdir(d):
            self.mkdir(os.path.relpath(d, self.root))
        with open(path, "w") as f:
            f.write(text)
        self.files += 1


def repo_name(i):
    return "g%02d/repo-%04d" % (i // 100, i)


def rel_to(i, j):
    """Path from repository i's top directory to repository j's."""
    if i // 100 == j // 100:
        return "../repo-%04d" % j
    return "../../" + repo_name(j)


def cargo(name, deps):
    lines = ["[package]", 'name = "%s"' % name, 'version = "0.1.0"', "", "[dependencies]",
             'serde = "1"']
    for k, (n, p) in enumerate(deps):
        lines.append('%s = { path = "%s" }' % (n, p))
    lines += ["", "[dev-dependencies]", 'proptest = "1"', ""]
    return "\n".join(lines)


def make_repo(t, rng, i, n, dir_budget):
    name = repo_name(i)
    top = t.mkdir(name)
    before = t.dirs
    for sub in ("objects/0a", "objects/1b", "refs/heads", "hooks"):
        t.mkdir(name, ".git", sub)
    t.write(os.path.join(top, ".git", "HEAD"), "ref: refs/heads/main\n")
    kind = KINDS[i % len(KINDS)]
    others = [j for j in rng.sample(range(n), min(n, 4)) if j != i][:3]
    if kind in ("rust", "mixed"):
        members = ["core", "cli", "util"]
        t.write(os.path.join(top, "Cargo.toml"),
                '[workspace]\nmembers = [%s]\n\n[workspace.dependencies]\n%s\n' % (
                    ", ".join('"crates/%s"' % m for m in members),
                    "\n".join('dep%d = { path = "%s" }' % (j, rel_to(i, j)) for j in others[:1])))
        for m in members:
            t.write(os.path.join(top, "crates", m, "Cargo.toml"),
                    cargo(m, [("core", "../core")] if m != "core" else
                          [("ext%d" % j, "../../" + rel_to(i, j)) for j in others[1:2]]))
            t.write(os.path.join(top, "crates", m, "src", "lib.rs"), "pub fn f() {}\n")
        for sub in ("debug/deps", "debug/build/x", "release/deps"):
            t.mkdir(name, "target", sub)
        t.write(os.path.join(top, "target", "debug", "build", "x", "Cargo.toml"), cargo("junk", []))
    if kind in ("node", "mixed"):
        deps = {"dep%d" % j: "file:" + rel_to(i, j) for j in others}
        deps["react"] = "^18.2.0"
        deps["local"] = "link:./packages/local"
        t.write(os.path.join(top, "package.json"),
                json.dumps({"name": "repo-%04d" % i, "version": "1.0.0", "dependencies": deps,
                            "devDependencies": {"typescript": "^5.0.0"}}, indent=2))
        t.write(os.path.join(top, "packages", "local", "package.json"), '{"name": "local"}\n')
        for sub in ("react/lib", "typescript/lib", "dep/node_modules/inner"):
            t.mkdir(name, "node_modules", sub)
            t.write(os.path.join(top, "node_modules", sub, "package.json"),
                    '{"dependencies": {"x": "file:../../.."}}\n')
        t.mkdir(name, "dist", "assets")
    if kind == "swift":
        t.write(os.path.join(top, "Package.swift"),
                '// swift-tools-version:5.9\nimport PackageDescription\n\nlet package = Package(\n'
                '    name: "Repo%04d",\n    dependencies: [\n%s\n%s\n    ],\n'
                '    targets: [.target(name: "Repo%04d")]\n)\n' % (
                    i, "\n".join('        .package(path: "%s"),' % rel_to(i, j) for j in others[:2]),
                    "\n".join('        .package(url: "https://git.example.org/team/repo-%04d.git", from: "1.0.0"),'
                              % j for j in others[2:]), i))
        for sub in ("checkouts/a", "repositories", "arm64-apple-macosx/debug"):
            t.mkdir(name, ".build", sub)
        t.mkdir(name, ".swiftpm", "xcode")
    if kind in ("go", "mixed"):
        t.write(os.path.join(top, "go.mod"),
                "module example.org/repo%04d\n\ngo 1.22\n\nrequire example.org/x v1.0.0\n\n%s\n"
                "replace (\n\texample.org/y => ../y\n)\n" % (
                    i, "\n".join("replace example.org/dep%d => %s v0.0.0" % (j, rel_to(i, j)) for j in others)))
        t.mkdir(name, "vendor", "example.org", "x")
        t.write(os.path.join(top, "vendor", "example.org", "x", "go.mod"), "module example.org/x\n")
    if kind == "zig":
        t.write(os.path.join(top, "build.zig.zon"),
                '.{\n    .name = .repo%04d,\n    .version = "0.1.0",\n    .dependencies = .{\n%s\n    },\n'
                '    .paths = .{ "build.zig", "build.zig.zon", "src" },\n}\n' % (
                    i, "\n".join('        .dep%d = .{ .path = "%s" },' % (j, rel_to(i, j)) for j in others)))
        t.mkdir(name, "zig-out", "bin")
        t.mkdir(name, ".zig-cache", "o", "ab")
    if kind == "xcode":
        proj = os.path.join(top, "App%04d.xcodeproj" % i)
        refs = "\n".join(
            '\t\tA%04d%04d /* XCLocalSwiftPackageReference "%s" */ = {\n\t\t\tisa = XCLocalSwiftPackageReference;\n'
            '\t\t\trelativePath = "%s";\n\t\t};' % (i, j, rel_to(i, j), rel_to(i, j)) for j in others[:2])
        urls = "\n".join(
            '\t\tB%04d%04d /* XCRemoteSwiftPackageReference */ = {\n\t\t\tisa = XCRemoteSwiftPackageReference;\n'
            '\t\t\trepositoryURL = "https://git.example.org/team/repo-%04d.git";\n\t\t};' % (i, j, j)
            for j in others[2:])
        t.write(os.path.join(proj, "project.pbxproj"),
                "// !$*UTF8*$!\n{\n\tobjects = {\n%s\n%s\n\t};\n}\n" % (refs, urls))
        t.mkdir(os.path.relpath(proj, t.root), "xcuserdata", "me.xcuserdatad")
        t.mkdir(name, "DerivedData", "App", "Build")
        t.mkdir(name, "Pods", "Alamofire")
    # source directories up to this repository's share of the directories
    k = 0
    while t.dirs - before < dir_budget:
        depth = 1 + k % 5
        parts = ["src"] + ["m%d" % ((k // (5 ** d)) % 5) for d in range(depth)]
        p = t.mkdir(name, *parts)
        t.write(os.path.join(p, "unit%d.src" % k), "source %d\n" % k)
        t.write(os.path.join(p, "notes%d.txt" % k), "notes %d\n" % k)
        k += 1


def generate(out, repos, dirs, seed):
    rng = random.Random(seed)
    t = Tree(out)
    per_repo = max(10, dirs // repos)
    for i in range(repos):
        make_repo(t, rng, i, repos, per_repo)
    # manifests outside any repository: the directory itself is the program
    for g in range(max(1, repos // 100)):
        for k in range(5):
            d = os.path.join(out, "g%02d" % g, "loose", "tool-%d" % k)
            t.write(os.path.join(d, "package.json"),
                    json.dumps({"name": "tool-%d" % k, "dependencies": {"r": "file:../../repo-%04d" % (g * 100)}}))
    return {"version": VERSION, "seed": seed, "repos": repos, "dirs": t.dirs, "files": t.files}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--repos", type=int, required=True)
    ap.add_argument("--dirs", type=int, required=True)
    ap.add_argument("--seed", type=int, default=20240101)
    args = ap.parse_args()
    meta_path = args.out.rstrip("/") + ".json"
    if os.path.exists(meta_path):
        with open(meta_path) as f:
            meta = json.load(f)
        if (meta.get("version"), meta.get("seed"), meta.get("repos"), meta.get("target_dirs")) == (
                VERSION, args.seed, args.repos, args.dirs):
            print(json.dumps(meta))
            return 0
        os.remove(meta_path)
    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    meta = generate(args.out, args.repos, args.dirs, args.seed)
    meta["target_dirs"] = args.dirs
    with open(meta_path, "w") as f:
        json.dump(meta, f)
    print(json.dumps(meta))
    return 0


if __name__ == "__main__":
    sys.exit(main())
