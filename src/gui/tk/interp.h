// A thin, safe binding over the Tcl/Tk 8.6 C API.
//
// Every call goes to Tcl as a list of objects (Tcl_EvalObjv), one object per
// argument, so text from logs, paths or settings is always data and can never
// run as Tcl. The vocabulary:
//
//   tk::Interp tk;                                  // interpreter + Tk main window
//   tk.call({"ttk::button", ".b", "-text", text});  // any command, result as text
//   tk::Command cb = tk.command([](const tk::CallArgs& a) { ... });
//   tk.bind(".b", "<Enter>", cb, "%X %Y");          // event binding to a callback
//   tk::StringVar v(tk, "initial");                 // -textvariable v.name()
//   tk::Timer t; t.start(450, [] { ... });          // one-shot timer, cancelled on destruction
//   tk::Poster p = tk.poster(); p.post(fn);         // from any thread, runs fn on the Tk thread
//   tk::Trace tr = v.trace([] { ... });              // runs after every write of v, removed with tr
//   tk::Photo photo(tk); photo.put_block(rgba, w, h); // a photo image filled from RGBA pixels
//   tk.call({"image", "create", "photo", "-data", tk::bytes(png)});  // binary data as a byte array
//   tk::Owner owner(tk); owner.command(fn);          // commands, traces, images kept until owner goes
//   tk::TaskGroup tasks(tk); tasks.run(work, done);  // background work (gui/tk/tasks.h)
//
// Handles (Command, variables, fonts) hold the interpreter weakly: destroying
// them after the interpreter is harmless. Objects that keep an `Interp&` (the
// table, tooltips, the window) must be destroyed before the interpreter.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Tcl's and Tk's handles, declared here so that users of the binding get
// neither the C API nor the X11 headers (and their macros) that <tk.h> brings.
typedef struct Tcl_Obj Tcl_Obj;
typedef struct Tcl_Interp Tcl_Interp;
typedef struct Tk_Window_* Tk_Window;
typedef struct Tk_Font_* Tk_Font;

namespace linkwacht::tk {

// A Tcl command that failed; the message is Tcl's result text.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An owned reference to a Tcl object.
class Obj {
 public:
  Obj() = default;
  explicit Obj(Tcl_Obj* obj);
  Obj(const Obj& other) : Obj(other.obj_) {}
  Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  Obj& operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Obj();

  Tcl_Obj* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  std::string str() const;
  // Throws TclError when the value is no number.
  long long to_int() const;
  double to_double() const;
  // The list elements; throws TclError when the value is no list.
  std::vector<Obj> elements() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// One argument of a call: made from text, a number, a path or a ready object.
class Arg {
 public:
  Arg(std::string_view text);
  Arg(const char* text) : Arg(std::string_view(text)) {}
  Arg(const std::string& text) : Arg(std::string_view(text)) {}
  Arg(const std::filesystem::path& path);
  template <std::integral T>
  Arg(T value) : Arg(WholeNumber{static_cast<long long>(value)}) {}
  Arg(double value);
  Arg(const Obj& obj) : obj_(obj) {}

  Tcl_Obj* get() const { return obj_.get(); }
  const Obj& obj() const { return obj_; }

 private:
  struct WholeNumber {
    long long value;
  };
  explicit Arg(WholeNumber value);
  Obj obj_;
};

// Binary data as a Tcl byte array (image data, clipboard contents): the bytes
// pass unchanged, where a text argument would be read as UTF-8.
Obj bytes(std::string_view data);

// A Tcl list built from arguments (for options that take a list).
Obj list(std::initializer_list<Arg> items);
Obj list(const std::vector<Arg>& items);

// The arguments a callback was invoked with, without the command name.
class CallArgs {
 public:
  CallArgs(int objc, Tcl_Obj* const* objv) : objc_(objc), objv_(objv) {}
  std::size_t size() const { return objc_ > 1 ? static_cast<std::size_t>(objc_ - 1) : 0; }
  std::string str(std::size_t i) const;
  // Whole number; a fractional value is cut toward zero. 0 when absent or no number.
  long long integer(std::size_t i) const;
  double number(std::size_t i) const;

 private:
  int objc_;
  Tcl_Obj* const* objv_;
};

using Callback = std::function<void(const CallArgs&)>;

struct InterpCore;
class Workers;  // the worker threads of background tasks (gui/tk/tasks.h)

// A Tcl command bound to a C++ callable. Deleting the handle deletes the
// command; the interpreter's end deletes it as well.
class Command {
 public:
  Command() = default;
  Command(std::shared_ptr<InterpCore> core, std::string name)
      : core_(std::move(core)), name_(std::move(name)) {}
  Command(Command&& other) noexcept = default;
  Command& operator=(Command&& other) noexcept;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() { reset(); }

  const std::string& name() const { return name_; }
  void reset();

 private:
  std::weak_ptr<InterpCore> core_;
  std::string name_;
};

// Hands calls to the Tk thread from any thread. Copies share one channel;
// once the interpreter ends, `post` refuses and queued calls are dropped.
class Poster {
 public:
  struct Channel;
  Poster() = default;
  explicit Poster(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  // True when the call was queued; it then runs on the Tk thread unless the
  // interpreter ends before it gets there.
  bool post(std::function<void()> fn) const;

 private:
  std::shared_ptr<Channel> channel_;
};

class Interp {
 public:
  // Creates the interpreter and Tk's main window ".". Throws TclError when Tk
  // cannot start (no display).
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const;
  Tk_Window main_window() const;
  const std::shared_ptr<InterpCore>& core() const { return core_; }

  // Runs one command given as a list of arguments; throws TclError on failure.
  std::string call(std::initializer_list<Arg> args);
  std::string call(const std::vector<Arg>& args);
  Obj call_obj(std::initializer_list<Arg> args);
  Obj call_obj(const std::vector<Arg>& args);
  long long call_int(std::initializer_list<Arg> args);
  double call_double(std::initializer_list<Arg> args);
  // Like call, but a failure is reported as false instead of an exception.
  bool try_call(std::initializer_list<Arg> args);

  // Registers a callable as a new Tcl command with a unique name. An exception
  // thrown by it becomes a Tcl error (Tk reports it as a background error).
  Command command(Callback fn);

  // Binds `event` of `tag` (a widget path or bind tag) to a command. `fields`
  // are Tk's percent substitutions passed as arguments, e.g. "%x %y"; only
  // percent fields and blanks are allowed there. `add` keeps existing bindings.
  void bind(const std::string& tag, std::string_view event, const Command& cmd,
            std::string_view fields = {}, bool add = false);

  // Fresh unique names, for widgets ("{parent}.{stem}{n}") and variables.
  std::string child_path(std::string_view parent, std::string_view stem);
  std::string unique_name(std::string_view stem);

  Poster poster() const { return Poster(channel_); }
  // Stops accepting posts and drops queued ones; the destructor does it too.
  // Call it on the Tk thread (queued events live in that thread's queue).
  void close_posts();

  // The threads of background tasks started on this interpreter.
  const std::shared_ptr<Workers>& workers() const { return workers_; }
  // Waits for every background task's thread; the destructor does it too,
  // after close_posts. Call it once the window is gone: a task that cannot be
  // interrupted (a request within its time-out, a parse) holds it up.
  void join_workers();

  // Runs Tk's event loop until the last main window is destroyed.
  void main_loop();
  // Processes pending events without waiting; returns whether any ran.
  bool process_pending();
  // Waits for one event (a timer, a window event, a post) and processes it.
  void wait_for_event();
  // Whether the main window "." still exists.
  bool alive() const;

 private:
  std::shared_ptr<InterpCore> core_;
  std::shared_ptr<Poster::Channel> channel_;
  std::shared_ptr<Workers> workers_;
  unsigned long long next_name_ = 0;
};

// A write trace on a variable: the callable runs on the Tk thread after every
// write (by a widget or by C++). Destroying the handle removes the trace; a
// trace whose variable is gone does nothing.
class Trace {
 public:
  struct State;
  Trace();
  explicit Trace(std::unique_ptr<State> state);
  Trace(Trace&&) noexcept;
  Trace& operator=(Trace&&) noexcept;
  ~Trace();
  void reset();
  bool active() const { return state_ != nullptr; }

 private:
  std::unique_ptr<State> state_;
};

// A Tcl global variable owned by a C++ handle (for -textvariable / -variable).
class Var {
 public:
  const std::string& name() const { return name_; }
  // Keep the returned handle as long as the callable may run.
  [[nodiscard]] Trace trace(std::function<void()> on_write) const;
  Var(Var&&) noexcept = default;
  Var& operator=(Var&&) noexcept = default;
  ~Var();

 protected:
  Var(Interp& interp, Obj initial);
  Obj get_obj() const;
  void set_obj(const Obj& value);

 private:
  std::weak_ptr<InterpCore> core_;
  std::string name_;
};

class StringVar : public Var {
 public:
  explicit StringVar(Interp& interp, std::string_view initial = {});
  std::string get() const;
  void set(std::string_view value);
};

class IntVar : public Var {
 public:
  explicit IntVar(Interp& interp, long long initial = 0);
  // A fractional value (as a scale writes it) is cut toward zero; text that is
  // no number gives 0.
  long long get() const;
  void set(long long value);
};

class BoolVar : public Var {
 public:
  explicit BoolVar(Interp& interp, bool initial = false);
  bool get() const;
  void set(bool value);
};

// A one-shot timer on the Tk thread. Starting it again replaces a pending
// run; destroying it cancels the pending run. An exception thrown by the
// callable is written to standard error (Tcl's C code cannot carry it).
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(int milliseconds, std::function<void()> fn);
  void cancel();
  bool pending() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A font for measuring text in pixels the way Tk draws it.
class Font {
 public:
  // `spec` is any Tk font description: a named font or a description list.
  Font(Interp& interp, const Obj& spec);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int width(std::string_view text) const;
  int linespace() const;
  const Obj& spec() const { return spec_; }

 private:
  std::weak_ptr<InterpCore> core_;
  Tk_Font font_ = nullptr;
  Obj spec_;
  int linespace_ = 0;
};

// An image owned by a C++ handle: deleting the handle deletes the image
// (widgets that show it go blank). Adopts images made by "image create".
class Image {
 public:
  Image() = default;
  Image(Interp& interp, std::string name);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { reset(); }

  const std::string& name() const { return name_; }
  explicit operator bool() const { return !name_.empty(); }
  void reset();

 protected:
  std::weak_ptr<InterpCore> core_;
  std::string name_;
};

// A photo image filled from straight RGBA pixels (rows top down, 4 bytes a
// pixel), the form the chart renderer produces.
class Photo : public Image {
 public:
  Photo() = default;
  // Creates an empty photo; throws TclError when Tk refuses.
  explicit Photo(Interp& interp);
  // Replaces the whole picture and sets the photo's size to width × height.
  // `opaque`: every alpha byte is 255 (a rendered figure); the alpha is then
  // ignored, which is markedly faster.
  void put_block(const std::uint8_t* rgba, int width, int height, bool opaque = false);
  int width() const;
  int height() const;
};

// Keeps Tcl commands, event bindings, variable traces and images alive as
// long as it lives (a tab, a dialog, one build of a figure panel); clearing
// or destroying it frees them all. Bind only widgets that go with it:
// a binding whose command is gone fails when its event comes.
class Owner {
 public:
  explicit Owner(Interp& interp) : tk_(&interp) {}
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  Interp& tk() const { return *tk_; }
  // A command that calls `fn`; returns its name for "-command" options.
  std::string command(std::function<void()> fn);
  std::string command(Callback fn);
  // Binds `event` of `tag` to `fn` (replacing bindings there unless `add`);
  // `fields` are Tk's percent substitutions handed to `fn` as arguments.
  void bind(const std::string& tag, std::string_view event, std::function<void()> fn, bool add = false);
  void bind(const std::string& tag, std::string_view event, std::string_view fields, Callback fn,
            bool add = false);
  void trace(const Var& var, std::function<void()> on_write);
  // Keeps the image; returns its name.
  std::string keep(Image image);
  void clear();

 private:
  Interp* tk_;
  std::vector<Command> commands_;
  std::vector<Trace> traces_;
  std::vector<Image> images_;
};

}  // namespace linkwacht::tk
