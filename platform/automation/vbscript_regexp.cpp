#include "platform/automation/vbscript_regexp.h"

#include <unicode/regex.h>
#include <unicode/uregex.h>
#include <unicode/utext.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/automation_object.h"

namespace quorvane {
namespace {

// ICU's time limit for each match attempt; 0 sets none (see the header).
std::atomic<std::int32_t> timeLimit{0};

// A compiled pattern and the matcher that runs it. The matcher is driven
// through ICU's C++ interface: the C functions (uregex_*) are the same calls
// behind a check of their arguments on every call, three calls a match.
struct CompiledPattern {
  std::unique_ptr<icu::RegexPattern> pattern;
  std::unique_ptr<icu::RegexMatcher> matcher;

  explicit operator bool() const { return matcher != nullptr; }
  void reset() {
    matcher.reset();
    pattern.reset();
  }
};

// --- Pattern rewriting ---------------------------------------------------------------

constexpr std::u16string_view kDigit = u"[0-9]";
constexpr std::u16string_view kNotDigit = u"[^0-9]";
constexpr std::u16string_view kWord = u"[A-Za-z0-9_]";
constexpr std::u16string_view kNotWord = u"[^A-Za-z0-9_]";
constexpr std::u16string_view kSpace = u"[ \\f\\n\\r\\t\\x{0B}]";
constexpr std::u16string_view kNotSpace = u"[^ \\f\\n\\r\\t\\x{0B}]";
constexpr std::u16string_view kDot = u"[^\\n\\r\\x{2028}\\x{2029}]";
constexpr std::u16string_view kLineStart = u"(?<![^\\n\\r\\x{2028}\\x{2029}])";
constexpr std::u16string_view kLineEnd = u"(?![^\\n\\r\\x{2028}\\x{2029}])";
constexpr std::u16string_view kBoundary = u"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr std::u16string_view kNotBoundary = u"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether `n` hexadecimal digits stand at `at`.
bool HexDigitsAt(std::u16string_view p, std::size_t at, std::size_t n) {
  if (p.size() < at + n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (!IsHex(p[at + k])) return false;
  }
  return true;
}

// The length of a quantifier {n}, {n,} or {n,m} starting at `at`, or 0.
std::size_t QuantifierLength(std::u16string_view p, std::size_t at) {
  std::size_t k = at + 1;
  const auto digits = [&] {
    const std::size_t from = k;
    while (k < p.size() && IsDigit(p[k])) ++k;
    return k > from;
  };
  if (!digits()) return 0;
  if (k < p.size() && p[k] == u',') {
    ++k;
    digits();
  }
  return k < p.size() && p[k] == u'}' ? k + 1 - at : 0;
}

// Rewrites the escape at p[i] == '\\'; returns how many units it took.
std::size_t RewriteEscape(std::u16string_view p, std::size_t i, bool inClass, std::u16string& out) {
  if (i + 1 >= p.size()) {
    out += u'\\';  // a lone backslash at the end: ICU refuses it, as VBScript does
    return 1;
  }
  const char16_t c = p[i + 1];
  // \d \w \s and their negations mean VBScript's ASCII classes.
  static constexpr std::pair<char16_t, std::u16string_view> kClassEscapes[] = {
      {u'd', kDigit}, {u'D', kNotDigit}, {u'w', kWord}, {u'W', kNotWord}, {u's', kSpace}, {u'S', kNotSpace}};
  for (const auto& [letter, set] : kClassEscapes) {
    if (c == letter) {
      out += set;
      return 2;
    }
  }
  switch (c) {
    case u'b':
      out += inClass ? u"\\x{08}" : kBoundary;
      return 2;
    case u'B':
      out += inClass ? std::u16string_view(u"B") : kNotBoundary;
      return 2;
    case u'v':
      out += u"\\x{0B}";
      return 2;
    case u'f':
    case u'n':
    case u'r':
    case u't':
      out += p.substr(i, 2);
      return 2;
    case u'c':
      if (i + 2 < p.size() && IsLetter(p[i + 2])) {
        out += p.substr(i, 3);
        return 3;
      }
      out += u"\\\\c";  // no control letter: a backslash and a c
      return 2;
    case u'x':
      if (HexDigitsAt(p, i + 2, 2)) {
        out += p.substr(i, 4);
        return 4;
      }
      out += u'x';
      return 2;
    case u'u':
      if (HexDigitsAt(p, i + 2, 4)) {
        out += p.substr(i, 6);
        return 6;
      }
      out += u'u';
      return 2;
    case u'0':
      if (i + 2 >= p.size() || !IsDigit(p[i + 2])) {
        out += u"\\x{0}";
        return 2;
      }
      break;
    default:
      if (IsLetter(c)) {
        out += c;  // no meaning in VBScript: the letter itself
        return 2;
      }
      break;
  }
  out += p.substr(i, 2);  // back-references and escaped punctuation as they stand
  return 2;
}

std::u16string RewritePattern(std::u16string_view p, bool multiline) {
  if (p.empty()) return u"(?:)";  // ICU takes no empty pattern
  std::u16string out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'\\') {
      i += RewriteEscape(p, i, inClass, out);
      continue;
    }
    if (inClass) {
      if (c == u']') inClass = false;
      if (c == u'[' || c == u'&') out += u'\\';
      out += c;
      ++i;
      continue;
    }
    switch (c) {
      case u'[':
        if (p.substr(i, 2) == u"[]") {
          out += u"(?!)";
          i += 2;
          continue;
        }
        if (p.substr(i, 3) == u"[^]") {
          out += u"[\\x{0}-\\x{10FFFF}]";
          i += 3;
          continue;
        }
        inClass = true;
        out += c;
        if (i + 1 < p.size() && p[i + 1] == u'^') {
          out += u'^';
          ++i;
        }
        break;
      case u'.':
        out += kDot;
        break;
      case u'^':
        out += multiline ? kLineStart : std::u16string_view(u"^");
        break;
      case u'$':
        out += multiline ? kLineEnd : std::u16string_view(u"\\z");
        break;
      case u'{':
        if (const std::size_t n = QuantifierLength(p, i)) {
          out += p.substr(i, n);
          i += n;
          continue;
        }
        out += u"\\{";
        break;
      case u'}':
        out += u"\\}";
        break;
      default:
        out += c;
        break;
    }
    ++i;
  }
  return out;
}

// --- What one Execute found ------------------------------------------------------------

// Numbers kept in blocks of one size. A search of a long text can find
// millions of matches: in one growing array their spans would be moved at
// every growth, and one huge array is mapped afresh by the allocator (and
// filled with zeros by the system) at every search. Blocks are kept instead,
// and a store that goes leaves its blocks to the thread's next searches (up
// to kKeptBlocks of them), whose spans then land in memory already mapped.
// A pair at an even index never straddles two blocks.
class SpanStore {
 public:
  SpanStore() = default;
  SpanStore(SpanStore&& other) noexcept : blocks_(std::move(other.blocks_)), used_(other.used_) {
    other.blocks_.clear();
    other.used_ = kBlock;
  }
  SpanStore& operator=(SpanStore&&) = delete;
  ~SpanStore() {
    for (std::int32_t* block : blocks_) GiveBack(block);
  }

  void push_back(std::int32_t value) {
    if (used_ == kBlock) {
      blocks_.push_back(TakeBlock());
      used_ = 0;
    }
    blocks_.back()[used_++] = value;
  }
  const std::int32_t* at(std::size_t index) const { return blocks_[index / kBlock] + index % kBlock; }

 private:
  static constexpr std::size_t kBlock = 16384;  // 64 KiB
  static constexpr int kKeptBlocks = 512;       // 32 MiB a thread at most

  // The thread's kept blocks; nothing in it needs a destructor, so a store
  // that goes late in the thread's exit still finds it. Its keeper frees the
  // blocks when the thread ends and closes it.
  struct Kept {
    std::int32_t* blocks[kKeptBlocks];
    int count;
    bool closed;
  };
  static inline thread_local Kept kept_{};
  struct Keeper {
    ~Keeper() {
      while (kept_.count > 0) delete[] kept_.blocks[--kept_.count];
      kept_.closed = true;
    }
  };
  static inline thread_local Keeper keeper_;

  static std::int32_t* TakeBlock() {
    if (kept_.count > 0) return kept_.blocks[--kept_.count];
    static_cast<void>(&keeper_);  // made with the thread's first block, so it runs at the thread's exit
    return new std::int32_t[kBlock];
  }
  static void GiveBack(std::int32_t* block) {
    if (!kept_.closed && kept_.count < kKeptBlocks) {
      kept_.blocks[kept_.count++] = block;
    } else {
      delete[] block;
    }
  }

  std::vector<std::int32_t*> blocks_;
  std::size_t used_ = kBlock;
};

struct MatchSet {
  std::u16string source;
  std::int32_t groups = 0;
  // Per match, 1 + groups pairs of [start, end) in source; -1, -1 for a group
  // that took part in nothing.
  SpanStore spans;
  std::size_t count = 0;  // matches, kept rather than divided out of the spans for every index checked

  std::size_t Stride() const { return 2 * (static_cast<std::size_t>(groups) + 1); }
  std::size_t Count() const { return count; }
  const std::int32_t* Span(std::size_t match, std::int32_t group) const {
    return spans.at(match * Stride() + 2 * static_cast<std::size_t>(group));
  }
  std::u16string_view Text(const std::int32_t* span) const {
    return std::u16string_view(source).substr(static_cast<std::size_t>(span[0]),
                                              static_cast<std::size_t>(span[1] - span[0]));
  }
};

// Reads an index argument and checks it against the collection's size.
ComError IndexArgument(InvokeArgs args, std::size_t count, std::size_t& index) {
  if (args.size() != 1) return ComError::WrongArgumentCount;
  const auto i = VariantAsInt32(*args[0]);
  if (!i) return ComError::TypeMismatch;
  if (*i < 0 || static_cast<std::size_t>(*i) >= count) return ComError::BadIndex;
  index = static_cast<std::size_t>(*i);
  return ComError::None;
}

class MatchCollection;

// Spare blocks for match objects. A caller reading matches one by one makes
// and drops one match object per match; each thread keeps a few blocks of
// that size for the next ones rather than ask the allocator every time. The
// list itself has no destructor, so that a match released late in the
// thread's exit still finds it; its keeper gives the blocks back at exit and
// closes it.
struct SpareBlocks {
  static constexpr int kMost = 64;
  void* blocks[kMost];
  int count;
  bool closed;
};
thread_local SpareBlocks spareBlocks{};

struct SpareBlocksKeeper {
  ~SpareBlocksKeeper() {
    while (spareBlocks.count > 0) ::operator delete(spareBlocks.blocks[--spareBlocks.count]);
    spareBlocks.closed = true;
  }
};
thread_local SpareBlocksKeeper spareBlocksKeeper;

// A match or a sub-match collection: one match of a collection, which it
// keeps alive.
class MatchView : public AutomationObject {
 public:
  MatchView(ComObject owner, const MatchSet& set, std::size_t index)
      : owner_(std::move(owner)), set_(set), index_(index) {}

  // Every match object takes a block of kBlockSize bytes.
  static void* operator new(std::size_t size) {
    if (size > kBlockSize) throw std::bad_alloc();
    if (spareBlocks.count > 0) return spareBlocks.blocks[--spareBlocks.count];
    static_cast<void>(&spareBlocksKeeper);  // made on the thread's first block, so it runs at the thread's exit
    return ::operator new(kBlockSize);
  }
  static void operator delete(void* block) {
    if (!spareBlocks.closed && spareBlocks.count < SpareBlocks::kMost) {
      spareBlocks.blocks[spareBlocks.count++] = block;
    } else {
      ::operator delete(block);
    }
  }

  static constexpr std::size_t kBlockSize = 48;

 protected:
  ComObject owner_;
  const MatchSet& set_;
  std::size_t index_;
};

class SubMatches final : public MatchView {
 public:
  using MatchView::MatchView;

  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"Count", "Item"};
    const int member = FindMember(name, kMembers);
    if (member < 0 || kind == InvokeKind::Put) return ComError::UnknownMember;
    if (member == 0) {
      if (!args.empty()) return ComError::WrongArgumentCount;
      result = Variant(set_.groups);
      return ComError::None;
    }
    std::size_t group = 0;
    if (const ComError e = IndexArgument(args, static_cast<std::size_t>(set_.groups), group); e != ComError::None) {
      return e;
    }
    const std::int32_t* span = set_.Span(index_, static_cast<std::int32_t>(group) + 1);
    if (span[0] >= 0) result = Variant(std::u16string(set_.Text(span)));
    return ComError::None;
  }
};

class Match final : public MatchView {
 public:
  using MatchView::MatchView;

  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"Value", "FirstIndex", "Length", "SubMatches"};
    const int member = FindMember(name, kMembers);
    if (member < 0 || kind == InvokeKind::Put) return ComError::UnknownMember;
    if (!args.empty()) return ComError::WrongArgumentCount;
    const std::int32_t* span = set_.Span(index_, 0);
    switch (member) {
      case 0:
        // Made empty in place and then filled: emplacing the text itself
        // would make it beside the Variant first and move it in, a copy for
        // a short one.
        result.value.emplace<std::u16string>().assign(set_.Text(span));
        break;
      case 1:
        result = Variant(span[0]);
        break;
      case 2:
        result = Variant(span[1] - span[0]);
        break;
      default:
        result = Variant(MakeComObject<SubMatches>(owner_, set_, index_));
        break;
    }
    return ComError::None;
  }
};

static_assert(sizeof(Match) <= MatchView::kBlockSize && sizeof(SubMatches) <= MatchView::kBlockSize);

class MatchCollection final : public AutomationObject {
 public:
  explicit MatchCollection(MatchSet set) : set_(std::move(set)) {}

  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"Count", "Item"};
    const int member = FindMember(name, kMembers);
    if (member < 0 || kind == InvokeKind::Put) return ComError::UnknownMember;
    if (member == 0) {
      if (!args.empty()) return ComError::WrongArgumentCount;
      result = Variant(static_cast<std::int32_t>(set_.Count()));
      return ComError::None;
    }
    std::size_t index = 0;
    if (const ComError e = IndexArgument(args, set_.Count(), index); e != ComError::None) return e;
    AddRef();  // the match keeps its collection alive
    result.value.emplace<ComObject>(MakeComObject<Match>(ComObject::Adopt(this), set_, index));
    return ComError::None;
  }

 private:
  MatchSet set_;
};

// --- The RegExp object ------------------------------------------------------------------

class RegExp final : public AutomationObject {
 public:
  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"IgnoreCase", "Multiline", "Global",
                                                    "Pattern",    "Execute",   "Replace"};
    const int member = FindMember(name, kMembers);
    if (member < 0) return ComError::UnknownMember;
    if (member <= 3) return Property(member, kind, args, result);
    if (kind == InvokeKind::Put) return ComError::UnknownMember;
    if (args.size() != static_cast<std::size_t>(member == 4 ? 1 : 2)) return ComError::WrongArgumentCount;
    return member == 4 ? Execute(*args[0], result) : Replace(*args[0], *args[1], result);
  }

 private:
  ComError Property(int member, InvokeKind kind, InvokeArgs args, Variant& result) {
    bool* flags[] = {&ignoreCase_, &multiline_, &global_};
    if (kind != InvokeKind::Put) {
      if (!args.empty()) return ComError::WrongArgumentCount;
      result = member == 3 ? Variant(pattern_) : Variant(*flags[member]);
      return ComError::None;
    }
    if (member == 3) {
      std::u16string storage;
      const auto pattern = VariantAsUnits(*args[0], storage);
      if (!pattern) return ComError::TypeMismatch;
      pattern_.assign(pattern->begin(), pattern->end());
    } else {
      const auto flag = VariantAsBool(*args[0]);
      if (!flag) return ComError::TypeMismatch;
      *flags[member] = *flag;
    }
    compiled_.reset();
    return ComError::None;
  }

  // The compiled pattern, made on first need after a property changed; null
  // when the pattern is invalid.
  icu::RegexMatcher* Compiled() {
    if (!compiled_) {
      const std::u16string rewritten = RewritePattern(pattern_, multiline_);
      UErrorCode err = U_ZERO_ERROR;
      UParseError where;
      const icu::UnicodeString text(reinterpret_cast<const UChar*>(rewritten.data()),
                                    static_cast<int32_t>(rewritten.size()));
      compiled_.pattern.reset(icu::RegexPattern::compile(text, ignoreCase_ ? UREGEX_CASE_INSENSITIVE : 0, where, err));
      if (U_SUCCESS(err)) compiled_.matcher.reset(compiled_.pattern->matcher(err));
      if (U_FAILURE(err)) compiled_.reset();
      const std::int32_t limit = timeLimit.load(std::memory_order_relaxed);
      if (compiled_ && limit > 0) compiled_.matcher->setTimeLimit(limit, err);
    }
    return compiled_.matcher.get();
  }

  // Runs the pattern over `source` and collects the matches into `set`.
  ComError Collect(const Variant& sourceArg, MatchSet& set) {
    std::u16string storage;
    const auto source = VariantAsUnits(sourceArg, storage);
    if (!source) return ComError::TypeMismatch;
    if (source->size() > static_cast<std::size_t>(INT32_MAX)) return ComError::InvalidArgument;
    icu::RegexMatcher* matcher = Compiled();
    if (matcher == nullptr) return ComError::ObjectFailed;

    if (storage.data() == source->data()) {
      set.source = std::move(storage);
    } else {
      set.source.assign(source->begin(), source->end());
    }
    UErrorCode err = U_ZERO_ERROR;
    set.groups = matcher->groupCount();
    // The matcher reads the source where it stands, as one chunk of UTF-16.
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, reinterpret_cast<const UChar*>(set.source.data()), static_cast<int64_t>(set.source.size()),
                     &err);
    matcher->reset(&text);
    // ICU goes on one character further after an empty match, so this ends.
    while (U_SUCCESS(err) && matcher->find(err)) {
      for (std::int32_t g = 0; g <= set.groups; ++g) {
        set.spans.push_back(static_cast<std::int32_t>(matcher->start64(g, err)));
        set.spans.push_back(static_cast<std::int32_t>(matcher->end64(g, err)));
      }
      ++set.count;
      if (!global_) break;
    }
    UErrorCode ignored = U_ZERO_ERROR;
    UText nothing = UTEXT_INITIALIZER;
    utext_openUChars(&nothing, nullptr, 0, &ignored);
    matcher->reset(&nothing);  // let go of the source
    utext_close(&nothing);
    utext_close(&text);
    if (U_FAILURE(err)) return ComError::ObjectFailed;
    return ComError::None;
  }

  ComError Execute(const Variant& source, Variant& result) {
    MatchSet set;
    if (const ComError e = Collect(source, set); e != ComError::None) return e;
    result = Variant(MakeComObject<MatchCollection>(std::move(set)));
    return ComError::None;
  }

  static void Expand(const MatchSet& set, std::size_t match, std::u16string_view replacement, std::u16string& out) {
    const std::int32_t* whole = set.Span(match, 0);
    const auto group = [&](std::int32_t g) {
      const std::int32_t* span = set.Span(match, g);
      if (span[0] >= 0) out += set.Text(span);
    };
    for (std::size_t k = 0; k < replacement.size(); ++k) {
      const char16_t c = replacement[k];
      if (c != u'$' || k + 1 >= replacement.size()) {
        out += c;
        continue;
      }
      const char16_t next = replacement[k + 1];
      if (next == u'$') {
        out += u'$';
        ++k;
      } else if (next == u'&') {
        group(0);
        ++k;
      } else if (next == u'`') {
        out += std::u16string_view(set.source).substr(0, static_cast<std::size_t>(whole[0]));
        ++k;
      } else if (next == u'\'') {
        out += std::u16string_view(set.source).substr(static_cast<std::size_t>(whole[1]));
        ++k;
      } else if (IsDigit(next)) {
        const std::int32_t one = next - u'0';
        const bool hasTwo = k + 2 < replacement.size() && IsDigit(replacement[k + 2]);
        const std::int32_t two = hasTwo ? one * 10 + (replacement[k + 2] - u'0') : 0;
        if (hasTwo && two >= 1 && two <= set.groups) {
          group(two);
          k += 2;
        } else if (one >= 1 && one <= set.groups) {
          group(one);
          k += 1;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
  }

  ComError Replace(const Variant& source, const Variant& replacementArg, Variant& result) {
    std::u16string replacementStorage;
    const auto replacement = VariantAsUnits(replacementArg, replacementStorage);
    if (!replacement) return ComError::TypeMismatch;
    MatchSet set;
    if (const ComError e = Collect(source, set); e != ComError::None) return e;
    std::u16string out;
    out.reserve(set.source.size());
    std::size_t copied = 0;
    for (std::size_t m = 0; m < set.Count(); ++m) {
      const std::int32_t* span = set.Span(m, 0);
      out.append(set.source, copied, static_cast<std::size_t>(span[0]) - copied);
      Expand(set, m, *replacement, out);
      copied = static_cast<std::size_t>(span[1]);
    }
    out.append(set.source, copied);
    result = Variant(std::move(out));
    return ComError::None;
  }

  bool ignoreCase_ = false;
  bool multiline_ = false;
  bool global_ = false;
  std::u16string pattern_;
  CompiledPattern compiled_;
};

}  // namespace

ComObject CreateVbscriptRegExp() { return MakeComObject<RegExp>(); }

void SetRegExpTimeLimitForTesting(std::int32_t units) { timeLimit.store(units, std::memory_order_relaxed); }

}  // namespace quorvane
