// Stand-ins for the few C++ standard headers that host/macos/shell.mm and
// the core headers it includes use, for compiling the shell for an Apple
// target on Linux. These machines have no libc++, and its Debian package
// (libc++-14-dev) replaces libunwind-dev, which gstreamer-1.0's pkg-config
// file needs; libstdc++'s headers need glibc's, which do not parse for an
// Apple target. Only the shape of each type is declared, enough for the
// shell's own uses to type-check: the real headers check the same code in
// the Linux-target compile, so here only the Apple interfaces are on trial.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace std {

using ::ptrdiff_t;
using ::size_t;
using nullptr_t = decltype(nullptr);
using ::int16_t;
using ::int32_t;
using ::int64_t;
using ::int8_t;
using ::intmax_t;
using ::intptr_t;
using ::uint16_t;
using ::uint32_t;
using ::uint64_t;
using ::uint8_t;
using ::uintptr_t;

// ---- utility ---------------------------------------------------------------

template <class T>
struct remove_reference {
  using type = T;
};
// Strips an lvalue reference, so int& gives int. Without this case the primary template would hand
// int& back unchanged.
template <class T>
struct remove_reference<T&> {
  using type = T;
};
template <class T>
struct remove_reference<T&&> {
  using type = T;
};
template <class T>
using remove_reference_t = typename remove_reference<T>::type;

// For an lvalue of type X, T is deduced as X&. Removing the reference first matters, because X& &&
// would collapse back to X& and the result would still be an lvalue.
template <class T>
constexpr remove_reference_t<T>&& move(T&& t) noexcept {
  return static_cast<remove_reference_t<T>&&>(t);
}
// T cannot be deduced from this parameter, so the caller has to name it. With T = X& the result
// collapses to X&, and with T = X it is X&&, which keeps the value category of the original
// argument.
template <class T>
constexpr T&& forward(remove_reference_t<T>& t) noexcept {
  return static_cast<T&&>(t);
}

template <class A, class B>
struct pair {
  A first;
  B second;
};

// ---- strings ---------------------------------------------------------------

class string_view {
 public:
  // The largest size_t, 18446744073709551615 where size_t has 64 bits. It doubles as the default
  // count of substr, meaning everything up to the end.
  static constexpr size_t npos = static_cast<size_t>(-1);
  constexpr string_view() noexcept = default;
  // The length stops at the first NUL and text must not be null. Text with embedded NULs needs the
  // constructor that takes a size. The builtin lets a view of a literal be built in a constant
  // expression.
  constexpr string_view(const char* text) noexcept : data_(text), size_(__builtin_strlen(text)) {}
  constexpr string_view(const char* text, size_t size) noexcept : data_(text), size_(size) {}
  constexpr const char* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr const char* begin() const noexcept { return data_; }
  constexpr const char* end() const noexcept { return data_ + size_; }
  constexpr char operator[](size_t at) const noexcept { return data_[at]; }
  string_view substr(size_t at, size_t count = npos) const;
  bool starts_with(string_view prefix) const noexcept;
  bool ends_with(string_view suffix) const noexcept;
  size_t find(string_view text, size_t at = 0) const noexcept;
  size_t find(char c, size_t at = 0) const noexcept;

 private:
  // Borrowed, never freed here: the characters must outlive the view, and nothing guarantees a NUL
  // after the last one.
  const char* data_ = nullptr;
  size_t size_ = 0;
};
bool operator==(string_view a, string_view b) noexcept;

class string {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  string() noexcept;
  string(const char* text);
  string(const char* text, size_t size);
  // Explicit, while the conversion from string to string_view is implicit. Were both implicit,
  // comparing a string with a string_view would be ambiguous between the two operator== overloads.
  explicit string(string_view text);
  string(const string& other);
  string(string&& other) noexcept;
  ~string();
  string& operator=(const string& other);
  string& operator=(string&& other) noexcept;
  // The view points into this string's own characters, so it must not outlive the string or be
  // used after a change that reallocates them.
  operator string_view() const noexcept;
  const char* data() const noexcept;
  char* data() noexcept;
  const char* c_str() const noexcept;
  size_t size() const noexcept;
  bool empty() const noexcept;
  const char* begin() const noexcept;
  const char* end() const noexcept;
  string& operator+=(string_view text);
  bool starts_with(string_view prefix) const noexcept;
  bool ends_with(string_view suffix) const noexcept;
};
string operator+(const string& a, const string& b);
string operator+(const string& a, const char* b);
string operator+(const char* a, const string& b);
// For a string compared with a literal this overload wins over the string_view one, since its
// first argument needs no conversion.
bool operator==(const string& a, const string& b) noexcept;
// The only overload, so other integer types convert to unsigned long long at the call; a negative
// value wraps, and -1 becomes 18446744073709551615.
string to_string(unsigned long long value);

// ---- containers --------------------------------------------------------------

template <class T>
class vector {
 public:
  vector() noexcept;
  vector(const vector& other);
  vector(vector&& other) noexcept;
  ~vector();
  vector& operator=(const vector& other);
  vector& operator=(vector&& other) noexcept;
  T* data() noexcept;
  const T* data() const noexcept;
  size_t size() const noexcept;
  bool empty() const noexcept;
  T* begin() noexcept;
  T* end() noexcept;
  const T* begin() const noexcept;
  const T* end() const noexcept;
  T& operator[](size_t at) noexcept;
  const T& operator[](size_t at) const noexcept;
  // One overload serves lvalues and rvalues alike, since an rvalue also binds to const T&.
  void push_back(const T& value);
  template <class... A>
  T& emplace_back(A&&... args);
};

template <class T, size_t N>
struct array {
  // Public, and with no constructors declared, so that array stays an aggregate and can be
  // initialised from a braced list.
  T elements[N];
  constexpr T* data() noexcept { return elements; }
  constexpr const T* data() const noexcept { return elements; }
  constexpr size_t size() const noexcept { return N; }
  constexpr T* begin() noexcept { return elements; }
  constexpr T* end() noexcept { return elements + N; }
  constexpr const T* begin() const noexcept { return elements; }
  constexpr const T* end() const noexcept { return elements + N; }
  constexpr T& operator[](size_t at) noexcept { return elements[at]; }
  constexpr const T& operator[](size_t at) const noexcept { return elements[at]; }
};

// Marks a span whose length is known only at run time. No member of span below reads Extent; the
// length is held in size_ whatever the extent.
inline constexpr size_t dynamic_extent = static_cast<size_t>(-1);

template <class T, size_t Extent = dynamic_extent>
class span {
 public:
  constexpr span() noexcept = default;
  constexpr span(T* data, size_t size) noexcept : data_(data), size_(size) {}
  // N is deduced from the array type, so a span over the literal "abc" has size 4, counting the
  // terminating NUL.
  template <size_t N>
  constexpr span(T (&array)[N]) noexcept : data_(array), size_(N) {}
  // U is separate from T so that a vector of uint8_t can become a span of const uint8_t. The span
  // borrows the vector's storage, which reallocation or destruction leaves dangling.
  template <class U>
  span(const vector<U>& v) noexcept;
  template <class U>
  span(vector<U>& v) noexcept;
  constexpr T* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr T* begin() const noexcept { return data_; }
  constexpr T* end() const noexcept { return data_ + size_; }
  constexpr T& operator[](size_t at) const noexcept { return data_[at]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

struct nullopt_t {
  // Takes an int and is explicit so that empty braces cannot form a nullopt_t, which keeps
  // assigning {} to an optional unambiguous.
  explicit constexpr nullopt_t(int) {}
};
inline constexpr nullopt_t nullopt{0};

template <class T>
class optional {
 public:
  constexpr optional() noexcept;
  constexpr optional(nullopt_t) noexcept;
  optional(const T& value);
  optional(T&& value);
  bool has_value() const noexcept;
  // Being explicit, it works in conditions such as if (x) but stops an optional from turning
  // silently into a number.
  explicit operator bool() const noexcept;
  T& operator*() & noexcept;
  const T& operator*() const& noexcept;
  T* operator->() noexcept;
  const T* operator->() const noexcept;
  T& value() &;
  const T& value() const&;
  template <class U>
  T value_or(U&& fallback) const&;
};

// ---- callables and owners ------------------------------------------------------

template <class Signature>
class function;
// Matching R(A...) splits a signature into result and argument types. The primary template is only
// declared, so function with a non-function type does not compile.
template <class R, class... A>
class function<R(A...)> {
 public:
  function() noexcept;
  // A nullptr argument also fits the template constructor below; this one is chosen because a
  // non-template wins when the conversions are equally good.
  function(nullptr_t) noexcept;
  template <class F>
  function(F callable);
  function(const function& other);
  function(function&& other) noexcept;
  ~function();
  R operator()(A... args) const;
  explicit operator bool() const noexcept;
};

template <class T>
class unique_ptr {
 public:
  constexpr unique_ptr() noexcept;
  explicit unique_ptr(T* pointer) noexcept;
  // Declaring the move operations deletes the implicit copy ones, so ownership can be handed on
  // but not duplicated.
  unique_ptr(unique_ptr&& other) noexcept;
  ~unique_ptr();
  unique_ptr& operator=(unique_ptr&& other) noexcept;
  T* get() const noexcept;
  T& operator*() const noexcept;
  T* operator->() const noexcept;
  explicit operator bool() const noexcept;
};
// T appears in no parameter and must be named by the caller, while the constructor arguments A are
// deduced.
template <class T, class... A>
unique_ptr<T> make_unique(A&&... args);

template <class T>
class shared_ptr {
 public:
  constexpr shared_ptr() noexcept;
  shared_ptr(const shared_ptr& other) noexcept;
  shared_ptr(shared_ptr&& other) noexcept;
  ~shared_ptr();
  shared_ptr& operator=(const shared_ptr& other) noexcept;
  shared_ptr& operator=(shared_ptr&& other) noexcept;
  T* get() const noexcept;
  T& operator*() const noexcept;
  T* operator->() const noexcept;
  explicit operator bool() const noexcept;
};
template <class T, class... A>
shared_ptr<T> make_shared(A&&... args);

// ---- time ----------------------------------------------------------------------

template <intmax_t Num, intmax_t Den = 1>
struct ratio {
  static constexpr intmax_t num = Num;
  static constexpr intmax_t den = Den;
};

namespace chrono {

template <class Rep, class Period = ratio<1>>
class duration {
 public:
  constexpr duration() = default;
  constexpr explicit duration(Rep count) : count_(count) {}
  // Rescales between tick lengths, multiplying before dividing. 2 seconds to milliseconds is 2 *
  // (1 * 1000) / (1 * 1) = 2000; 1500 milliseconds to seconds is 1500 * (1 * 1) / (1000 * 1) = 1,
  // as integer division drops the remainder.
  template <class Rep2, class Period2>
  constexpr duration(const duration<Rep2, Period2>& other)
      : count_(static_cast<Rep>(other.count() * (Period2::num * Period::den) /
                                (Period2::den * Period::num))) {}
  constexpr Rep count() const { return count_; }

 private:
  Rep count_ = 0;
};
using nanoseconds = duration<long long, ratio<1, 1000000000>>;
using milliseconds = duration<long long, ratio<1, 1000>>;
using seconds = duration<long long>;

template <class Clock, class Duration = typename Clock::duration>
class time_point {
 public:
  constexpr time_point() = default;
  constexpr Duration time_since_epoch() const { return since_epoch_; }

 private:
  Duration since_epoch_;
};

// The duration alias has to come before time_point: the default argument of chrono::time_point
// looks up Clock::duration while this struct is still incomplete and sees only what is already
// declared.
struct steady_clock {
  using duration = nanoseconds;
  using rep = long long;
  using period = ratio<1, 1000000000>;
  using time_point = chrono::time_point<steady_clock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

}  // namespace chrono

// ---- exceptions ------------------------------------------------------------------

class exception {
 public:
  exception() noexcept;
  // Virtual, so deleting a derived exception through a base pointer runs the derived destructor.
  virtual ~exception();
  virtual const char* what() const noexcept;
};

class runtime_error : public exception {
 public:
  explicit runtime_error(const string& what);
  explicit runtime_error(const char* what);
  // Overrides the base version, so a handler that catches const exception& still reaches this
  // text; catching by value would slice it away.
  const char* what() const noexcept override;
};

}  // namespace std
