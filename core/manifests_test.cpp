/*
 * Pins the behaviour of every manifest reader with small hand-written inputs, edge cases in size
 * and encoding, and a corpus of real manifests from public repositories. Each reader must return
 * values in first-seen order without duplicates, and must give an empty list rather than fail on
 * text it cannot use. The corpus tests skip when the corpus directory is not available.
 */
#include "core/manifests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "testing/corpus.h"
#include "util/fs.h"

namespace {

namespace fs = std::filesystem;
using core::DepList;
using L = std::vector<std::string>;

// Only the four dependency sections are read, and bundledDependencies is ignored. Values that are
// numbers or objects, and specs without the file: or link: prefix, add nothing.
TEST(NpmPathDeps, TakesFileAndLinkSpecsFromEachSection) {
  // In the wanted list, d's "../a" is dropped as a repeat, while "e": "file:" adds an empty
  // string.
  EXPECT_EQ(core::npm_path_deps(R"({
    "name": "x",
    "dependencies": {"a": "file:../a", "b": "^1.2.0", "c": "link:../c", "w": "workspace:*",
                     "n": 3, "o": {"version": "file:../o"}, "e": "file:", "short": "file"},
    "devDependencies": {"d": "file:../a", "u": "https://h/x.tgz"},
    "optionalDependencies": {"z": "link:./opt"},
    "peerDependencies": {"p": "file:../peer"},
    "bundledDependencies": {"q": "file:../not-read"}
  })"),
            (L{"../a", "../c", "", "./opt", "../peer"}));
  // Sections of the wrong type, other top-level values, broken JSON.
  EXPECT_EQ(core::npm_path_deps(R"({"dependencies": ["file:../a"], "devDependencies": {"a": "file:x"}})"),
            L{"x"});
  // A JSON array, a bare string, truncated JSON, empty text and a value holding invalid UTF-8 each
  // give an empty list rather than an error.
  for (const char* bad : {"[1, 2]", "\"file:../a\"", "{\"dependencies\": {\"a\": \"file:../a\"", "",
                          "{\"dependencies\": {\"a\": \"file:\xff\"}}"}) {
    EXPECT_TRUE(core::npm_path_deps(bad).empty()) << bad;
  }
  // Two hundred thousand opening brackets must come back empty without a crash.
  EXPECT_TRUE(core::npm_path_deps(std::string(200000, '[')).empty());
}

// The manifest mixes dependency tables with look-alike keys; the path entries under [package],
// [features] and [[example]] must not be read.
TEST(CargoPathDeps, FindsPathsInEveryDependencyTableInKeyOrder) {
  const char* manifest = R"(
[package]
name = "x"
path = "../not-a-dep"

[dependencies]
z = { path = "../a" }
v = "1.0"
g = { git = "https://example.com/g" }
n = { path = 3 }

[dev-dependencies.d]
path = "../d"

[build-dependencies]
b = { path = "../b", version = "1" }

[custom-dependencies]
c = { path = "../custom" }

[workspace.dependencies]
w = { path = "crates/w" }
ws = { workspace = true }

[target.'cfg(unix)'.dependencies]
t = { path = "../t" }
dup = { path = "../a" }

[patch.crates-io]
p = { path = "../p" }
q = { git = "https://example.com/q" }

[replace]
"foo:0.1.0" = { path = "../r" }

[features]
f = { path = "../feature" }

[[example]]
name = "e"
path = "examples/e.rs"

[workspace.workspace.workspace.dependencies]
deep = { path = "../depth3" }

[workspace.workspace.workspace.workspace.dependencies]
deeper = { path = "../depth4" }
)";
  // Values come in alphabetical table-key order, not file order: build, custom, plain, dev, patch,
  // replace, target, then workspace. dup's "../a" is dropped as a repeat, the numeric path is
  // ignored, and nested workspace tables are read three levels deep but not four.
  EXPECT_EQ(core::cargo_path_deps(manifest),
            (L{"../b", "../custom", "../a", "../d", "../p", "../r", "../t", "crates/w", "../depth3"}));
  EXPECT_EQ(core::manifest_path_deps("Cargo.toml", manifest), core::cargo_path_deps(manifest));
  // The dispatcher matches names case-sensitively, so cargo.toml gets nothing.
  EXPECT_TRUE(core::manifest_path_deps("cargo.toml", manifest).empty());
  // An unclosed inline table makes the whole file unparseable, so even the complete path is not
  // returned.
  EXPECT_TRUE(core::cargo_path_deps("[dependencies]\na = { path = \"../a\" \n").empty());
  // Invalid UTF-8 inside a string fails the parse as a whole.
  EXPECT_TRUE(core::cargo_path_deps("[dependencies]\na = { path = \"\xff\" }\n").empty());
  // A dependencies key holding an array rather than a table yields nothing.
  EXPECT_TRUE(core::cargo_path_deps("dependencies = [\"a\"]\n").empty());
  // One hundred thousand opening brackets must come back empty without a crash.
  EXPECT_TRUE(core::cargo_path_deps(std::string(100000, '[')).empty());
}

// Paths are taken only inside a .package( call, before its closing parenthesis, so "../not-this"
// after the X call is skipped. The empty path is kept, and the unterminated quote gives nothing.
TEST(SwiftDeps, ReadsPathsInsideEachCallAndUrlsAfterIt) {
  const char* manifest = R"(
let package = Package(
  dependencies: [
    .package(name: "Models", path: "../Models"),
    .package(url: "https://github.com/a/b.git", from: "1.0.0"),
    .package(url: "https://github.com/a/b.git", branch: "main"),
    .package(name: "X", url: "https://h/x"), path: "../not-this",
    .package(path: ""),
    .package(path: "../unterminated
)";
  EXPECT_EQ(core::swift_path_deps(manifest), (L{"../Models", ""}));
  EXPECT_EQ(core::manifest_path_deps("Package.swift", manifest), core::swift_path_deps(manifest));
  // URLs are read after each .package( whether or not the call is closed, and the repeated b.git
  // URL appears once.
  EXPECT_EQ(core::swift_url_deps(manifest), (L{"https://github.com/a/b.git", "https://h/x"}));
  // With no closing parenthesis, the call runs to the end of the text and the path is still read.
  EXPECT_EQ(core::swift_path_deps(".package(path: \"../last\""), L{"../last"});  // no ")" at all
}

TEST(QuotedValues, ReadsTheFirstQuotedValueWithin240Bytes) {
  // Puts anchor A at byte 0, then pad spaces, then "=", a quote, v and a closing quote; with pad
  // 236 the closing quote lands on byte 240.
  auto after = [](std::size_t pad, std::string_view rest = "") {
    return "A" + std::string(pad, ' ') + "=\"v\"" + std::string(rest);
  };
  EXPECT_EQ(core::quoted_values(after(236), "A", "="), L{"v"});  // closing quote is byte 240
  // One more space moves the closing quote to byte 241, outside the window, so nothing is read.
  EXPECT_TRUE(core::quoted_values(after(237), "A", "=").empty());
  // Here even the key lies beyond the window.
  EXPECT_TRUE(core::quoted_values("A" + std::string(240, ' ') + "=\"v\"", "A", "=").empty());
  // The window ends before a character cut at 240 bytes; the value is still read.
  EXPECT_EQ(core::quoted_values(after(235, "\u00e9\u00e9"), "A", "="), L{"v"});
  // With 235 spaces, the closing quote is byte 239 and the four-byte character fills bytes 240 to
  // 243. The window's last byte, 240, falls inside that character, so the window is cut back to
  // byte 239, which still holds the closing quote.
  EXPECT_EQ(core::quoted_values(after(235, "\U0001F600"), "A", "="), L{"v"});

  // Empty values are skipped, duplicates dropped, the key's first match used,
  // and an unterminated occurrence does not stop the scan.
  EXPECT_EQ(core::quoted_values(R"(K = "" K = "a" K = "b" K = "a" K x = y "c" K = "open)", "K", "="),
            (L{"a", "b", "c"}));
  // Text without the anchor gives an empty list.
  EXPECT_TRUE(core::quoted_values("no anchor here", "K", "=").empty());
  // An empty anchor gives an empty list instead of matching at every position.
  EXPECT_TRUE(core::quoted_values("K = \"x\"", "", "=").empty());
}

TEST(ZigPathDeps, ReadsPathEntriesAndTheFirstOfPaths) {
  const char* manifest = R"(.{
    .name = .x,
    .dependencies = .{
        .lib = .{ .path = "../lib" },
        .remote = .{ .url = "https://example.com/r.tar.gz", .hash = "1220abc" },
    },
    .paths = .{ "build.zig", "src" },
})";
  EXPECT_EQ(core::zig_path_deps(manifest), (L{"../lib", "build.zig"}));
}

// A line counts only if it is a single-line replace, its keyword is followed by a space, and its
// target after "=>" starts with ".". The target ends at the first whitespace, so version suffixes
// are dropped.
TEST(GoReplaceDeps, ReadsOneLineReplacementsByLocalPath) {
  const char* manifest =
      "module example.com/x\n"
      "replace lib/x => ../x\n"
      "replace lib/y v1.0.0 => ./y v1.2.3\n"
      "replace lib/z => github.com/other/z v1.0.0\n"
      "replace lib/abs => /abs/path\n"
      "   replace   lib/w =>   ../w   \n"
      "replace (\n\tlib/q => ../q\n)\n"
      "replace\tlib/t => ../t\n"
      "replace lib/r => ../r => ../s\n"
      "replace lib/n ../n\n"
      "replace lib/e =>\n"
      "// replace lib/c => ../c\n"
      "replace lib/x => ../x\r\n"
      "replace lib/crlf => ../crlf\r\n"
      "replace lib/last => ../last";
  // ../x and ./y count, with ./y's version cut. The module path and /abs/path do not start with
  // ".". Spaces around ../w are ignored. The block form, the tab after replace, a line without
  // "=>", an empty target and a commented line give nothing. ../r stops at the space before the
  // second arrow. The CRLF repeat of ../x is dropped once \r is removed. The last line counts
  // without a newline.
  EXPECT_EQ(core::go_replace_deps(manifest), (L{"../x", "./y", "../w", "../r", "../crlf", "../last"}));
  // Empty text gives an empty list.
  EXPECT_TRUE(core::go_replace_deps("").empty());
}

// Names are the quoted text after XCLocalSwiftPackageReference wherever it appears. The repeat of
// ../Pkg is dropped, the empty name is kept, and the unterminated one gives nothing.
TEST(XcodeLocalPackages, ReadsTheCommentedReferenceNames) {
  const char* project =
      "A1 /* XCLocalSwiftPackageReference \"../Pkg\" */ = {\n"
      "  isa = XCLocalSwiftPackageReference;\n  relativePath = ../Pkg;\n};\n"
      "B2 /* XCLocalSwiftPackageReference \"../Pkg\" */,\n"
      "C3 /* XCLocalSwiftPackageReference \"\" */,\n"
      "D4 /* XCLocalSwiftPackageReference \"Sub/Pkg\" */,\n"
      "repositoryURL = \"https://github.com/o/r.git\";\n"
      "E5 /* XCLocalSwiftPackageReference \"unterminated";
  EXPECT_EQ(core::xcode_local_packages(project), (L{"../Pkg", "", "Sub/Pkg"}));
  // Only the repositoryURL value is read as a git package.
  EXPECT_EQ(core::xcode_git_packages(project), L{"https://github.com/o/r.git"});
}

TEST(ManifestLanguage, LabelsEachManifestKind) {
  EXPECT_EQ(core::manifest_language("Cargo.toml"), "rust");
  EXPECT_EQ(core::manifest_language("package.json"), "node");
  EXPECT_EQ(core::manifest_language("Package.swift"), "swift");
  EXPECT_EQ(core::manifest_language("go.mod"), "go");
  EXPECT_EQ(core::manifest_language("build.zig.zon"), "zig");
  EXPECT_EQ(core::manifest_language("project.pbxproj"), "swift");
  EXPECT_FALSE(core::manifest_language("package.swift"));
}

TEST(BadInput, HugeOrBrokenTextNeverHangs) {
  // Calls that never close share one segment; the scan stays linear.
  std::string calls;
  // Two hundred thousand calls that never close, none of them with a quoted path.
  for (int i = 0; i < 200000; ++i) calls += ".package(path: ";
  EXPECT_TRUE(core::swift_path_deps(calls).empty());
  // One quoted path after all the open calls yields exactly one value.
  EXPECT_EQ(core::swift_path_deps(calls + "\"../x\""), L{"../x"});
  // The url key is likewise found once after the run of open calls.
  EXPECT_EQ(core::swift_url_deps(calls + "url: \"u\""), L{"u"});

  std::string many;
  for (int i = 0; i < 100000; ++i) many += ".path = \"p" + std::to_string(i) + "\" ";
  // All one hundred thousand distinct values are kept, so deduplication must not merge any of
  // them.
  EXPECT_EQ(core::zig_path_deps(many).size(), 100000u);

  const std::string long_line = "replace a => ./" + std::string(4'000'000, 'x') + " v1";
  // The target is "./" plus four million x's, 4000002 bytes in all, with the trailing version
  // dropped.
  EXPECT_EQ(core::go_replace_deps(long_line).at(0).size(), 4'000'002u);
  const std::string noise(1 << 20, '\xff');
  // A mebibyte of 0xff bytes contains no marker and gives nothing.
  EXPECT_TRUE(core::xcode_local_packages(noise).empty());
  // These readers pass raw bytes through without UTF-8 checks, unlike the JSON and TOML readers
  // above, which reject invalid UTF-8.
  EXPECT_EQ(core::xcode_local_packages("XCLocalSwiftPackageReference \"\xff\xfe\""), L{"\xff\xfe"});
  // The module path may be any bytes, and the target keeps its raw bytes.
  EXPECT_EQ(core::go_replace_deps("replace \xff => ./\xfe\x80\n"), L{"./\xfe\x80"});
}

// Real manifests from public repositories.
struct CorpusCase {
  const char* path;
  // A std::function, so plain readers and lambdas fit in one table.
  std::function<DepList(std::string_view)> reader;
  L want;
};

// Callers must check corpus_path first, since it is dereferenced here. On a read failure the test
// is marked failed and the reader gets empty text.
std::string corpus(const std::string& rel) {
  auto text = util::read_file_bytes(*testing_support::corpus_path("manifests") / rel);
  EXPECT_TRUE(text) << rel;
  return text.value_or("");
}

TEST(Corpus, ReadsTheDependenciesOfRealManifests) {
  // Skips with the kNoCorpus message when the corpus directory is not available.
  if (!testing_support::corpus_path("manifests")) GTEST_SKIP() << testing_support::kNoCorpus;
  auto swift_urls = [](std::string_view t) { return core::swift_url_deps(t); };
  // An empty want means the reader must find nothing in that file. Entries that differ only by a
  // trailing slash both appear, because deduplication compares exact strings.
  const CorpusCase cases[] = {
      {"BurntSushi__ripgrep/Cargo.toml",
       core::cargo_path_deps,
       {"crates/grep", "crates/index", "crates/ignore"}},
      {"tauri-apps__tauri/Cargo.toml", core::cargo_path_deps, {"./crates/tauri"}},
      {"tauri-apps__tauri/crates/tauri/Cargo.toml",
       core::cargo_path_deps,
       {"../tauri-build/", "../tauri-utils/", "../tauri-macros", "../tauri-runtime", "../tauri-runtime-wry",
        "../tauri-utils", "."}},
      {"rust-lang__rust-analyzer/crates/ide/Cargo.toml", core::cargo_path_deps, {}},
      {"vitejs__vite/packages/vite/src/node/__tests__/packages/parent/package.json",
       core::npm_path_deps,
       {"../child"}},
      {"vitejs__vite/playground/external/package.json",
       core::npm_path_deps,
       {"./dep-that-imports", "./dep-that-requires"}},
      {"Dimillian__IceCubesApp/Packages/Timeline/Package.swift",
       core::swift_path_deps,
       {"../NetworkClient", "../Models", "../Env", "../StatusKit", "../DesignSystem"}},
      {"Dimillian__IceCubesApp/Packages/Timeline/Package.swift",
       swift_urls,
       {"https://github.com/siteline/swiftui-introspect", "https://github.com/mergesort/Bodega"}},
      {"swiftlang__swift-format/Package.swift",
       core::swift_path_deps,
       {"../swift-argument-parser", "../swift-markdown", "../swift-syntax"}},
      {"swiftlang__swift-format/Package.swift",
       swift_urls,
       {"https://github.com/apple/swift-argument-parser.git",
        "https://github.com/swiftlang/swift-markdown.git", "https://github.com/swiftlang/swift-syntax.git"}},
      {"etcd-io__etcd/go.mod", core::go_replace_deps, {}},
      {"etcd-io__etcd/pkg/go.mod", core::go_replace_deps, {"../client/pkg"}},
      {"traefik__traefik/go.mod", core::go_replace_deps, {"./pkg/config/dynamic/ext"}},
      {"ghostty-org__ghostty/example/zig-vt/build.zig.zon", core::zig_path_deps, {"../../", "build.zig"}},
      {"ghostty-org__ghostty/pkg/harfbuzz/build.zig.zon",
       core::zig_path_deps,
       {"../freetype", "../macos", "../apple-sdk"}},
      {"tuist__XcodeProj/Fixtures/iOS/ProjectWithXCLocalSwiftPackageReferences.xcodeproj/project.pbxproj",
       core::xcode_local_packages,
       {"MyLocalPackage", "MyOtherLocalPackage/MyOtherLocalPackage"}},
      {"yonaskolb__XcodeGen/Tests/Fixtures/SPM/SPM.xcodeproj/project.pbxproj",
       core::xcode_local_packages,
       {"FooFeature", "../../.."}},
      {"Dimillian__IceCubesApp/IceCubesApp.xcodeproj/project.pbxproj", core::xcode_local_packages, {}},
      {"Dimillian__IceCubesApp/IceCubesApp.xcodeproj/project.pbxproj",
       core::xcode_git_packages,
       {"https://github.com/RevenueCat/purchases-ios-spm", "https://github.com/wishkit/wishkit-ios.git",
        "https://github.com/evgenyneu/keychain-swift", "https://github.com/SFSafeSymbols/SFSafeSymbols"}},
  };
  for (const CorpusCase& c : cases) {
    EXPECT_EQ(c.reader(corpus(c.path)), c.want) << c.path;
  }
}

// Walks the whole corpus and runs every reader that applies to each manifest. No value may contain
// a quote, newline or parenthesis, which would show text around a value leaking into it.
TEST(Corpus, EveryManifestGivesCleanValues) {
  std::size_t files = 0, values = 0;
  const auto manifests = testing_support::corpus_path("manifests");
  if (!manifests) GTEST_SKIP() << testing_support::kNoCorpus;
  for (const auto& entry : fs::recursive_directory_iterator(*manifests)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // Files whose names have no language label are not manifests and are skipped.
    if (!core::manifest_language(name)) continue;
    auto text = util::read_file_bytes(entry.path());
    ASSERT_TRUE(text) << entry.path();
    ++files;
    // The dispatcher covers the path readers; the extra readers below add the URL, go, zig and
    // Xcode values it does not return.
    DepList found = core::manifest_path_deps(name, *text);
    DepList more;
    if (name == "Package.swift") more = core::swift_url_deps(*text);
    if (name == "go.mod") more = core::go_replace_deps(*text);
    if (name == "build.zig.zon") more = core::zig_path_deps(*text);
    if (name == "project.pbxproj") {
      more = core::xcode_local_packages(*text);
      const DepList urls = core::xcode_git_packages(*text);
      more.insert(more.end(), urls.begin(), urls.end());
    }
    found.insert(found.end(), more.begin(), more.end());
    for (const std::string& v : found) {
      ++values;
      EXPECT_EQ(v.find_first_of("\"\n()"), std::string::npos) << entry.path() << ": " << v;
    }
  }
  // The counts pin the corpus: exactly 45 manifest files and more than 300 values, so a changed
  // corpus or a reader that suddenly returns little fails here.
  EXPECT_EQ(files, 45u);
  EXPECT_GT(values, 300u);
}

}  // namespace
