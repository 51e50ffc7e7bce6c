# Homebrew formula for vorna-quelm, built from a release tarball.
# Install from a checkout:  brew install --formula ./packaging/homebrew/vorna-quelm.rb
# A release replaces `url` and `sha256` with those of its tarball
# (`git archive --prefix=vorna-quelm-VERSION/ -o vorna-quelm-VERSION.tar.gz vVERSION`).
class VornaQuelm < Formula
  desc "Second-brain vault of Markdown notes with web clipping and full-text search"
  homepage "https://github.com/vorna/vorna-quelm"
  url "https://github.com/vorna/vorna-quelm/archive/refs/tags/v0.9.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license "MIT"
  head "https://github.com/vorna/vorna-quelm.git", branch: "main"

  depends_on "cmake" => :build
  depends_on "cpp-httplib" => :build
  depends_on "ninja" => :build
  depends_on "nlohmann-json" => :build
  depends_on "pkg-config" => :build
  depends_on "tomlplusplus" => :build
  depends_on "graphviz"
  depends_on "gumbo-parser"
  depends_on "icu4c"
  depends_on "openssl@3"
  depends_on "re2"
  depends_on "sqlite"
  uses_from_macos "curl"

  def install
    system "cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DQUELM_TESTS=OFF", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    ENV["VORNA_VAULT"] = testpath/"vault"
    ENV["VORNA_VAULT_INDEX"] = testpath/"index.db"
    pipe_output("#{bin}/vorna-quelm note 'Hello from brew'", "A first note.\n", 0)
    assert_match "Hello from brew", shell_output("#{bin}/vorna-quelm search hello")
    assert_match "complete -F", shell_output("#{bin}/vorna-quelm completion bash")
    # The HTTP server of `mcp --http`, loaded from here when it is started.
    assert_predicate lib/"vorna-quelm/quelm-http.so", :exist?
  end
end
