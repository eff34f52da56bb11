// [SECTION] objects and arguments
// [SECTION] commands
// [SECTION] posting from other threads
// [SECTION] start-up
// [SECTION] Obj, Arg, CallArgs
// [SECTION] Command
// [SECTION] Poster
// [SECTION] Interp

namespace {

// Tk's German catalogue asks "Wollen sie diese Datei überschreiben ?" (small
// "sie", a space before the mark) and misses the file dialog's "does not
// exist" key (Tk's own text has two spaces there); that dialog opens that question,
// like its other complaints, without a title: an empty title bar. Message
// boxes without a title take the title of the window they belong to.
constexpr const char* TK_GERMAN_MENDS = R"tcl(
::msgcat::mcset de "File \"%1\$s\" already exists.\nDo you want to overwrite it?" \
    "Die Datei „%1\$s“ ist bereits vorhanden.\nSoll sie überschrieben werden?"
::msgcat::mcset de "File \"%1\$s\"  does not exist." "Die Datei „%1\$s“ ist nicht vorhanden."
if {[llength [info commands ::tk_messageBox]] && ![llength [info commands ::tk::UntitledMessageBox]]} {
  rename ::tk_messageBox ::tk::UntitledMessageBox
  proc ::tk_messageBox {args} {
    if {![dict exists $args -title]} {
      set parent .
      if {[dict exists $args -parent] && [winfo exists [dict get $args -parent]]} {
        set parent [dict get $args -parent]
      }
      set title [wm title [winfo toplevel $parent]]
      if {$title eq ""} { set title [wm title .] }
      lappend args -title $title
    }
    return [::tk::UntitledMessageBox {*}$args]
  }
}
)tcl";

}  // namespace
// [SECTION] variables
// [SECTION] traces
// [SECTION] Timer
// [SECTION] Font
// [SECTION] images
// [SECTION] Owner
#include "gui/tk/interp.h"

#include "core/app_info.h"
#include "foundation/platform/fatal_error.h"
#include "foundation/text.h"
#include "gui/tk/tasks.h"

#include <tk.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace linkwacht::tk {

// Shared by the Interp and, weakly, by what it creates. `ip` is null before start-up succeeds and
// again from the start of shutdown, so users must test both the lock and the pointer.
struct InterpCore {
  Tcl_Interp* ip = nullptr;
};

// Kept alive by every Poster and every queued event, so it may outlast the Interp. The mutex
// guards `open`; `thread` is written once, in the Interp constructor.
struct Poster::Channel {
  std::mutex mutex;
  Tcl_ThreadId thread{};
  Tcl_Interp* ip = nullptr;  // for reporting a failed call; touched on the Tk thread only
  bool open = true;
};

namespace {

// [SECTION] objects and arguments

Tcl_Obj* new_string(std::string_view text) {
  // The length is passed along, so the text needs no terminator. The new object has reference
  // count zero: the caller must hand it to an Obj or to Tcl.
  return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

// Borrows the pointers without adding references, so the arguments must outlive the returned
// vector.
std::vector<Tcl_Obj*> raw_objs(const Arg* first, std::size_t count) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) objs.push_back(first[i].get());
  return objs;
}

// Copies the text, since the next command or the deletion of the interpreter replaces the result.
std::string result_text(Tcl_Interp* ip) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(Tcl_GetObjResult(ip), &length);
  return std::string(text, static_cast<std::size_t>(length));
}

// [SECTION] commands

struct CommandData {
  // Shared so that a running call can hold the callable while Tcl deletes the command around it.
  std::shared_ptr<Callback> fn;
};

// Turns an exception into TCL_ERROR with its text as the result, because unwinding through Tcl's C
// frames is not allowed.
int command_proc(ClientData data, Tcl_Interp* ip, int objc, Tcl_Obj* const objv[]) {
  // A local reference keeps the callable alive even if it deletes its own command.
  const std::shared_ptr<Callback> fn = static_cast<CommandData*>(data)->fn;
  try {
    // Clears what an earlier command left, so that a callback that sets no result returns an empty
    // one.
    Tcl_ResetResult(ip);
    (*fn)(CallArgs(objc, objv));
    return TCL_OK;
  } catch (const std::exception& error) {
    Tcl_SetObjResult(ip, new_string(error.what()));
  } catch (...) {
    Tcl_SetObjResult(ip, new_string("unbekannter Fehler"));
  }
  return TCL_ERROR;
}

// Tcl calls this whether the command is deleted by name or together with its interpreter, so it is
// the one place that frees the data.
void command_delete(ClientData data) { delete static_cast<CommandData*>(data); }

// [SECTION] posting from other threads

struct PostEvent {
  Tcl_Event header;  // must come first: Tcl frees the event with ckfree
  // Plain pointers to heap objects, because Tcl releases the event as raw memory and runs no
  // destructors; free_payload has to do that part.
  std::shared_ptr<Poster::Channel>* channel;
  std::function<void()>* fn;
};

// The nulls mark the payload as gone; drop_channel_events tests for that before it looks at the
// channel.
void free_payload(PostEvent* event) {
  delete event->channel;
  delete event->fn;
  event->channel = nullptr;
  event->fn = nullptr;
}

int post_event_proc(Tcl_Event* base, int flags) {
  // A worker's result is an input event, like a readable file. Tcl hands
  // every queued event to every event loop, whatever kinds that loop asked
  // for: `update idletasks`, and the window-events-only wait with which Tk
  // waits for a toplevel to be mapped, would otherwise run the result in
  // their midst. A result that opens a message box there starts a modal wait
  // inside Tk's map wait, whose event filter still holds back every other
  // window event: the main window stays half drawn and the box's OK never
  // arrives. Leaving the event queued (0) defers it to a full event loop.
  if (!(flags & TCL_FILE_EVENTS)) return 0;
  auto* event = reinterpret_cast<PostEvent*>(base);
  const std::shared_ptr<Poster::Channel> channel = *event->channel;
  std::function<void()> fn = std::move(*event->fn);
  free_payload(event);
  bool open = false;
  {
    std::lock_guard lock(channel->mutex);
    open = channel->open;
  }
  if (!open) return 1;
  // Tcl's C code cannot carry an exception: it becomes a background error,
  // which the window reports.
  std::string failure;
  try {
    fn();
    return 1;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unbekannter Fehler";
  }
  if (channel->ip) {
    Tcl_SetObjResult(channel->ip, new_string(failure));
    Tcl_BackgroundException(channel->ip, TCL_ERROR);
  }
  return 1;
}

// Returning 1 makes Tcl remove the event, 0 keeps it. The proc is compared first because only our
// own events have the PostEvent layout behind the header.
int drop_channel_events(Tcl_Event* base, ClientData data) {
  if (base->proc != post_event_proc) return 0;
  auto* event = reinterpret_cast<PostEvent*>(base);
  if (!event->channel || event->channel->get() != data) return 0;
  free_payload(event);
  return 1;
}

// [SECTION] start-up

// Tcl ends the process on an inner error it cannot recover from; Tk on
// Windows does so when it cannot create its first windows (no window system).
// Tcl's own ending is an illegal instruction on Windows (status 0xC000001D,
// after an English "Fatal Error" box at most) and abort() on Linux. Here the
// user gets the reason in German on standard error and, where standard error
// may lead nowhere (a window program on Windows), in a message box, and the
// process ends with status 1 like the window's other failures.
[[noreturn]] void end_on_tcl_panic(const char* format, ...) {
  char reason[1024] = "";
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  const std::string message =
      std::string("Das Programmfenster muss beendet werden: Tcl/Tk meldet einen schweren Fehler: ") +
      reason;
  std::fprintf(stderr, "LinkwachtRidezivaza: Fehler: %s\n", message.c_str());
  std::fflush(stderr);
  platform::show_error_box(APP_NAME, message);
  platform::end_process_now(1);
}

void ensure_tcl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before Tcl_FindExecutable, which on Windows would install Tcl's own.
    Tcl_SetPanicProc(end_on_tcl_panic);
#ifndef _WIN32
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
      buffer[n] = '\0';
      Tcl_FindExecutable(buffer);
      return;
    }
#endif
    Tcl_FindExecutable(nullptr);
  });
}

}  // namespace

// [SECTION] Obj, Arg, CallArgs

Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
  // Takes its own reference. A fresh object with count zero goes to one and is freed with the last
  // Obj; one that Tcl also holds survives.
  if (obj_) Tcl_IncrRefCount(obj_);
}

Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

// A null object reads as empty text, which the error messages of the conversions below rely on.
std::string Obj::str() const {
  if (!obj_) return {};
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj_, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

// Passing no interpreter keeps Tcl from writing an error message into the result; the exception
// carries the offending text instead.
long long Obj::to_int() const {
  Tcl_WideInt value = 0;
  if (!obj_ || Tcl_GetWideIntFromObj(nullptr, obj_, &value) != TCL_OK) {
    throw TclError("keine ganze Zahl: " + str());
  }
  return value;
}

double Obj::to_double() const {
  double value = 0;
  if (!obj_ || Tcl_GetDoubleFromObj(nullptr, obj_, &value) != TCL_OK) {
    throw TclError("keine Zahl: " + str());
  }
  return value;
}

// The array belongs to the list object, so each element is wrapped in an Obj with its own
// reference and stays valid after the list is gone.
std::vector<Obj> Obj::elements() const {
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (!obj_ || Tcl_ListObjGetElements(nullptr, obj_, &count, &items) != TCL_OK) {
    throw TclError("keine Liste: " + str());
  }
  return std::vector<Obj>(items, items + count);
}

Arg::Arg(std::string_view text) : obj_(new_string(text)) {}
Arg::Arg(const std::filesystem::path& path) : obj_(new_string(path_text(path))) {}
Arg::Arg(double value) : obj_(Tcl_NewDoubleObj(value)) {}
Arg::Arg(WholeNumber value) : obj_(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value.value))) {}

// A byte array keeps zero bytes and data that is not UTF-8 unchanged, which a string object would
// not.
Obj bytes(std::string_view data) {
  return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
}

Obj list(std::initializer_list<Arg> items) { return list(std::vector<Arg>(items)); }

// Tcl does the quoting: {0, 7} reads as "0 7", and an element containing a space remains one
// element. The temporary pointer vector may go afterwards, as the list holds its own references.
Obj list(const std::vector<Arg>& items) {
  const std::vector<Tcl_Obj*> objs = raw_objs(items.data(), items.size());
  return Obj(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

// objv_[0] is the command's own name, so argument 0 is objv_[1]. An index past the end gives an
// empty string.
std::string CallArgs::str(std::size_t i) const {
  if (i >= size()) return {};
  return Obj(objv_[i + 1]).str();
}

double CallArgs::number(std::size_t i) const {
  if (i >= size()) return 0.0;
  double value = 0.0;
  if (Tcl_GetDoubleFromObj(nullptr, objv_[i + 1], &value) != TCL_OK) return 0.0;
  return value;
}

// Whole numbers are read directly, which keeps large values exact. Anything else goes through
// number(): "12.7" gives 12, "-12.7" gives -12, and text or infinity gives 0.
long long CallArgs::integer(std::size_t i) const {
  if (i >= size()) return 0;
  Tcl_WideInt value = 0;
  if (Tcl_GetWideIntFromObj(nullptr, objv_[i + 1], &value) == TCL_OK) return value;
  const double number_value = number(i);
  return std::isfinite(number_value) ? static_cast<long long>(std::trunc(number_value)) : 0;
}

// [SECTION] Command

Command& Command::operator=(Command&& other) noexcept {
  // The command held so far is deleted before the other is taken over. Clearing the source's name
  // matters because a moved-from string has no guaranteed content, and a leftover name would
  // delete the command twice.
  if (this != &other) {
    reset();
    core_ = std::move(other.core_);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

// May be called repeatedly. Deleting the command also frees its callable through command_delete;
// if the interpreter is gone, only the name is dropped.
void Command::reset() {
  if (name_.empty()) return;
  if (const auto core = core_.lock(); core && core->ip) {
    Tcl_DeleteCommand(core->ip, name_.c_str());
  }
  name_.clear();
  core_.reset();
}

// [SECTION] Poster

bool Poster::post(std::function<void()> fn) const {
  // Callable from other threads. False means that the function was not queued and will not run;
  // true means queued, but closing the channel can still discard it.
  if (!channel_ || !fn) return false;
  std::lock_guard lock(channel_->mutex);
  if (!channel_->open) return false;
  // Must come from ckalloc to match the ckfree with which Tcl releases it. Tcl takes the event
  // over when it is queued.
  auto* event = reinterpret_cast<PostEvent*>(ckalloc(sizeof(PostEvent)));
  event->header.proc = post_event_proc;
  event->header.nextPtr = nullptr;
  event->channel = new std::shared_ptr<Channel>(channel_);
  event->fn = new std::function<void()>(std::move(fn));
  // Queued under the lock, so close_posts never misses an event in flight.
  Tcl_ThreadQueueEvent(channel_->thread, &event->header, TCL_QUEUE_TAIL);
  // Queueing alone does not wake a thread that is waiting for events.
  Tcl_ThreadAlert(channel_->thread);
  return true;
}

// [SECTION] Interp

Interp::Interp()
    : core_(std::make_shared<InterpCore>()),
      channel_(std::make_shared<Poster::Channel>()),
      workers_(std::make_shared<Workers>()) {
  ensure_tcl_initialised();
  Tcl_Interp* ip = Tcl_CreateInterp();
  if (Tcl_Init(ip) != TCL_OK || Tk_Init(ip) != TCL_OK) {
    const std::string message = result_text(ip);
    Tcl_DeleteInterp(ip);
    throw TclError(message);
  }
  // The class of "." names the window to the desktop (WM_CLASS): the desktop
  // entry's StartupWMClass, so that the desktop groups the window with its
  // launcher and icon. Tk would derive "Tk" from its application name.
  Tk_SetClass(Tk_MainWindow(ip), "LinkwachtRidezivaza");
  core_->ip = ip;
  channel_->thread = Tcl_GetCurrentThread();
  channel_->ip = ip;
  // Tk's own dialogs (directory choice, message boxes) speak German whatever
  // the environment's language is.
  try {
    call({"::msgcat::mclocale", "de"});
    const std::string tk_library = Obj(Tcl_GetVar2Ex(ip, "tk_library", nullptr, TCL_GLOBAL_ONLY)).str();
    if (!tk_library.empty()) call({"::msgcat::mcload", tk_library + "/msgs"});
    call({"eval", TK_GERMAN_MENDS});
  } catch (const TclError&) {
    // Without msgcat the dialogs stay in English; the window works all the same.
  }
}

Interp::~Interp() {
  close_posts();
  // Before the interpreter goes: a worker's last act is a post, which then
  // finds the channel closed.
  join_workers();
  Tcl_Interp* ip = core_->ip;
  core_->ip = nullptr;
  channel_->ip = nullptr;
  if (!ip) return;
  if (Tk_MainWindow(ip)) {
    Obj destroy(new_string("destroy"));
    Obj root(new_string("."));
    Tcl_Obj* objv[] = {destroy.get(), root.get()};
    Tcl_EvalObjv(ip, 2, objv, TCL_EVAL_GLOBAL);
  }
  Tcl_DeleteInterp(ip);
}

Tcl_Interp* Interp::raw() const { return core_->ip; }

Tk_Window Interp::main_window() const { return core_->ip ? Tk_MainWindow(core_->ip) : nullptr; }

namespace {

// Evaluates one command given as Tcl objects, never as script text.
Obj evaluate(Tcl_Interp* ip, const Arg* first, std::size_t count) {
  // Each argument stays one word, so a label text such as "[exit]" or "$x" is shown as it is and
  // not substituted. An empty argument list gives an empty object.
  if (!ip) throw TclError("Tcl-Interpreter ist beendet");
  std::vector<Tcl_Obj*> objs = raw_objs(first, count);
  if (objs.empty()) return Obj(Tcl_NewObj());
  if (Tcl_EvalObjv(ip, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TclError(result_text(ip));
  }
  return Obj(Tcl_GetObjResult(ip));
}

}  // namespace

Obj Interp::call_obj(const std::vector<Arg>& args) {
  return evaluate(core_->ip, args.data(), args.size());
}

Obj Interp::call_obj(std::initializer_list<Arg> args) {
  return evaluate(core_->ip, args.begin(), args.size());
}

std::string Interp::call(std::initializer_list<Arg> args) { return call_obj(args).str(); }
std::string Interp::call(const std::vector<Arg>& args) { return call_obj(args).str(); }
long long Interp::call_int(std::initializer_list<Arg> args) { return call_obj(args).to_int(); }
double Interp::call_double(std::initializer_list<Arg> args) { return call_obj(args).to_double(); }

// Only TclError becomes false; other exceptions pass through. Meant for calls whose target may be
// gone already.
bool Interp::try_call(std::initializer_list<Arg> args) {
  try {
    call_obj(args);
    return true;
  } catch (const TclError&) {
    return false;
  }
}

// The unique name matters, as creating a command under an existing name would replace that one.
// The returned Command deletes it again, so it must be kept for as long as scripts refer to the
// name.
Command Interp::command(Callback fn) {
  Tcl_Interp* ip = core_->ip;
  if (!ip) throw TclError("Tcl-Interpreter ist beendet");
  std::string name = unique_name("::lw_cmd");
  auto* data = new CommandData{std::make_shared<Callback>(std::move(fn))};
  Tcl_CreateObjCommand(ip, name.c_str(), command_proc, data, command_delete);
  return Command(core_, std::move(name));
}

void Interp::bind(const std::string& tag, std::string_view event, const Command& cmd,
                  std::string_view fields, bool add) {
  // Tk evaluates a binding as a script, so the fields are limited to a percent sign with one
  // letter, and spaces. "%w %h" passes; "%%", "%1" and plain words throw.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char c = fields[i];
    const bool field = c == '%' && i + 1 < fields.size() && std::isalpha(static_cast<unsigned char>(fields[i + 1]));
    if (field) {
      ++i;
    } else if (c != ' ') {
      throw TclError("bind: nur Prozentfelder erlaubt");
    }
  }
  // The script holds only our own command name and Tk's percent fields.
  std::string script = cmd.name();
  if (!fields.empty()) script += " " + std::string(fields);
  // The leading "+" appends to an existing binding; without it the new script replaces the old
  // one.
  call({"bind", tag, event, add ? "+" + script : script});
}

// The root is "." itself, so its children must not get a second dot: stem "f" under "." gives
// ".f1", and under ".a" it gives ".a.f2" with the next number.
std::string Interp::child_path(std::string_view parent, std::string_view stem) {
  std::string path(parent == "." ? "" : parent);
  path += ".";
  path += stem;
  path += std::to_string(++next_name_);
  return path;
}

// Shares its counter with child_path, so a number is used once per interpreter, whatever the stem.
std::string Interp::unique_name(std::string_view stem) {
  return std::string(stem) + std::to_string(++next_name_);
}

// Must run on the Tk thread, since Tcl_DeleteEvents searches the calling thread's queue. A second
// call returns at once.
void Interp::close_posts() {
  {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->open) return;
    channel_->open = false;
  }
  // With the flag down nothing new can be queued, so one sweep is enough. The mutex is released by
  // now because dropping an event destroys its callable, whose destructor could itself try to
  // post.
  Tcl_DeleteEvents(drop_channel_events, channel_.get());
}

void Interp::join_workers() { workers_->join_all(); }

// Blocks between events and ends when the last main window is gone or a handler has shut the
// interpreter down.
void Interp::main_loop() {
  while (core_->ip && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

// Serves what is ready without waiting. Events that handlers add meanwhile are served too, so the
// call lasts until the queue is empty; the result tells whether there was any.
bool Interp::process_pending() {
  bool any = false;
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) any = true;
  return any;
}

void Interp::wait_for_event() { Tcl_DoOneEvent(TCL_ALL_EVENTS); }

bool Interp::alive() const { return core_->ip && Tk_MainWindow(core_->ip) != nullptr; }

// [SECTION] variables

Var::Var(Interp& interp, Obj initial) : core_(interp.core()), name_(interp.unique_name("::lw_var")) {
  // The first write creates the variable in Tcl. The "::" in its name makes it global, so widgets
  // can refer to it.
  set_obj(initial);
}

// An empty name or a vanished interpreter means that there is nothing to unset.
Var::~Var() {
  if (name_.empty()) return;
  if (const auto core = core_.lock(); core && core->ip) {
    Tcl_UnsetVar2(core->ip, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
  }
}

// Gives a null Obj when the interpreter or the variable is gone; the typed getters turn that into
// "", 0 or false.
Obj Var::get_obj() const {
  const auto core = core_.lock();
  if (!core || !core->ip) return Obj();
  return Obj(Tcl_GetVar2Ex(core->ip, name_.c_str(), nullptr, TCL_GLOBAL_ONLY));
}

// Does nothing once the interpreter is gone. Otherwise the write runs the variable's write traces
// before it returns, so a trace that sets its own variable needs care.
void Var::set_obj(const Obj& value) {
  const auto core = core_.lock();
  if (!core || !core->ip) return;
  if (!Tcl_SetVar2Ex(core->ip, name_.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
    throw TclError(result_text(core->ip));
  }
}

StringVar::StringVar(Interp& interp, std::string_view initial) : Var(interp, Obj(new_string(initial))) {}
std::string StringVar::get() const { return get_obj().str(); }
void StringVar::set(std::string_view value) { set_obj(Obj(new_string(value))); }

IntVar::IntVar(Interp& interp, long long initial) : Var(interp, Obj(Tcl_NewWideIntObj(initial))) {}

// Widgets may store text or fractions in the variable: "2.9" reads as 2, and anything that is not
// a finite number reads as 0.
long long IntVar::get() const {
  const Obj value = get_obj();
  if (!value) return 0;
  Tcl_WideInt whole = 0;
  if (Tcl_GetWideIntFromObj(nullptr, value.get(), &whole) == TCL_OK) return whole;
  double number = 0;
  if (Tcl_GetDoubleFromObj(nullptr, value.get(), &number) == TCL_OK && std::isfinite(number)) {
    return static_cast<long long>(std::trunc(number));
  }
  return 0;
}

void IntVar::set(long long value) { set_obj(Obj(Tcl_NewWideIntObj(value))); }

BoolVar::BoolVar(Interp& interp, bool initial) : Var(interp, Obj(Tcl_NewBooleanObj(initial))) {}

// Follows Tcl's idea of a boolean, so "yes", "on" and non-zero numbers are true. Text that is no
// boolean reads as false.
bool BoolVar::get() const {
  const Obj value = get_obj();
  int flag = 0;
  if (!value || Tcl_GetBooleanFromObj(nullptr, value.get(), &flag) != TCL_OK) return false;
  return flag != 0;
}

void BoolVar::set(bool value) { set_obj(Obj(Tcl_NewBooleanObj(value))); }

// [SECTION] traces

struct Trace::State {
  // Tcl keeps this object's address as client data. It lives on the heap behind a unique_ptr, so
  // moving a Trace does not move it.
  std::weak_ptr<InterpCore> core;
  std::string variable;
  std::function<void()> fn;
};

namespace {
char* trace_proc(ClientData data, Tcl_Interp* /*ip*/, const char* /*name1*/, const char* /*name2*/, int flags) {
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  auto* state = static_cast<Trace::State*>(data);
  // Tcl's C code cannot carry an exception: report it and carry on.
  try {
    if (state->fn) state->fn();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Fehler in einer Variablenüberwachung: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Fehler in einer Variablenüberwachung: unbekannter Fehler\n");
  }
  return nullptr;
}
constexpr int TRACE_FLAGS = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES;
}  // namespace

Trace::Trace() = default;
Trace::Trace(std::unique_ptr<State> state) : state_(std::move(state)) {}
Trace::Trace(Trace&&) noexcept = default;
Trace& Trace::operator=(Trace&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
  }
  return *this;
}
Trace::~Trace() { reset(); }

// The trace is removed from Tcl before the state is freed, or the next write would call into
// released memory.
void Trace::reset() {
  if (!state_) return;
  if (const auto core = state_->core.lock(); core && core->ip) {
    Tcl_UntraceVar2(core->ip, state_->variable.c_str(), nullptr, TRACE_FLAGS, trace_proc, state_.get());
  }
  state_.reset();
}

// If Tcl refuses the trace, the unique_ptr frees the state on the way out; otherwise it moves into
// the Trace, which must be kept for the callback to go on running.
Trace Var::trace(std::function<void()> on_write) const {
  const auto core = core_.lock();
  if (!core || !core->ip) throw TclError("Tcl-Interpreter ist beendet");
  auto state = std::make_unique<Trace::State>(Trace::State{core_, name_, std::move(on_write)});
  if (Tcl_TraceVar2(core->ip, name_.c_str(), nullptr, TRACE_FLAGS, trace_proc, state.get()) != TCL_OK) {
    throw TclError(result_text(core->ip));
  }
  return Trace(std::move(state));
}

// [SECTION] Timer

struct Timer::State {
  // Not null exactly while a call is pending, which is what pending() reports.
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

namespace {
void timer_proc(ClientData data) {
  auto* state = static_cast<Timer::State*>(data);
  // A Tcl timer fires once, so the token is spent and must not be deleted by a later cancel().
  state->token = nullptr;
  // Moved out first: the callable may restart or destroy its own timer.
  std::function<void()> fn = std::move(state->fn);
  state->fn = nullptr;
  if (!fn) return;
  // Tcl's C code cannot pass an exception on: report it and carry on.
  try {
    // The state is not touched after this call, since the callable may have destroyed the timer
    // and the state with it.
    fn();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Fehler in einem Zeitgeber: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Fehler in einem Zeitgeber: unbekannter Fehler\n");
  }
}
}  // namespace

Timer::Timer() : state_(std::make_unique<State>()) {}
Timer::~Timer() { cancel(); }

// Replaces a pending call, so repeated starts run only the last function. A negative delay counts
// as 0, which still means the next pass of the event loop and not an immediate call.
void Timer::start(int milliseconds, std::function<void()> fn) {
  cancel();
  state_->fn = std::move(fn);
  state_->token = Tcl_CreateTimerHandler(milliseconds < 0 ? 0 : milliseconds, timer_proc, state_.get());
}

void Timer::cancel() {
  if (state_->token) Tcl_DeleteTimerHandler(state_->token);
  state_->token = nullptr;
  state_->fn = nullptr;
}

bool Timer::pending() const { return state_->token != nullptr; }

// [SECTION] Font

Font::Font(Interp& interp, const Obj& spec) : core_(interp.core()), spec_(spec) {
  // Needs a main window, because Tk resolves fonts per display. The line height is read once and
  // then served without asking Tk.
  font_ = Tk_AllocFontFromObj(interp.raw(), interp.main_window(), spec.get());
  if (!font_) throw TclError(result_text(interp.raw()));
  Tk_FontMetrics metrics{};
  Tk_GetFontMetrics(font_, &metrics);
  linespace_ = metrics.linespace;
}

Font::~Font() {
  // Tk frees its fonts with the display; after the interpreter or the main
  // window is gone (a closed window) there is nothing left to free.
  const auto core = core_.lock();
  if (font_ && core && core->ip && Tk_MainWindow(core->ip)) Tk_FreeFont(font_);
}

int Font::width(std::string_view text) const {
  if (text.empty()) return 0;
  // Tk_TextWidth treats a negative length as "measure nothing": pass the bytes.
  return Tk_TextWidth(font_, text.data(), static_cast<int>(text.size()));
}

int Font::linespace() const { return linespace_; }

// [SECTION] images

Image::Image(Interp& interp, std::string name) : core_(interp.core()), name_(std::move(name)) {}

// The image held so far is deleted first; the cleared source name keeps its destructor from
// deleting the image just taken over.
Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    reset();
    core_ = std::move(other.core_);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

// An image that is already gone is no problem: the error is dropped and the result cleared so that
// no later reader picks it up.
void Image::reset() {
  if (name_.empty()) return;
  if (const auto core = core_.lock(); core && core->ip) {
    Obj args[] = {Obj(new_string("image")), Obj(new_string("delete")), Obj(new_string(name_))};
    Tcl_Obj* objv[] = {args[0].get(), args[1].get(), args[2].get()};
    if (Tcl_EvalObjv(core->ip, 3, objv, TCL_EVAL_GLOBAL) != TCL_OK) Tcl_ResetResult(core->ip);
  }
  name_.clear();
  core_.reset();
}

// Tk invents the image's name and returns it, so two photos cannot collide.
Photo::Photo(Interp& interp) : Image(interp, interp.call({"image", "create", "photo"})) {}

namespace {
// Null stands for a closed interpreter, an empty name or an image that Tk no longer knows;
// `ip_out` is set only if the interpreter is there.
Tk_PhotoHandle find_photo(const std::weak_ptr<InterpCore>& weak, const std::string& name, Tcl_Interp** ip_out) {
  const auto core = weak.lock();
  if (!core || !core->ip || name.empty()) return nullptr;
  if (ip_out) *ip_out = core->ip;
  return Tk_FindPhoto(core->ip, name.c_str());
}
}  // namespace

// Expects width * height * 4 bytes in RGBA order without gaps between rows: at width 100 a row
// takes 400 bytes. Tk copies the pixels, so the buffer may go afterwards; the const_cast is there
// because Tk's field is not const.
void Photo::put_block(const std::uint8_t* rgba, int width, int height, bool opaque) {
  Tcl_Interp* ip = nullptr;
  Tk_PhotoHandle handle = find_photo(core_, name_, &ip);
  if (!handle) throw TclError("Bild existiert nicht: " + name_);
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba);
  block.width = width;
  block.height = height;
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  // Figures are opaque: an alpha offset outside the pixel tells Tk there is no
  // alpha, which spares it building a transparency region row by row.
  block.offset[3] = opaque ? 4 : 3;
  // The size first: a smaller picture must not leave a border of the old one.
  if (Tk_PhotoSetSize(ip, handle, width, height) != TCL_OK ||
      Tk_PhotoPutBlock(ip, handle, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw TclError(result_text(ip));
  }
}

// An image that no longer exists has size 0.
int Photo::width() const {
  int w = 0, h = 0;
  if (Tk_PhotoHandle handle = find_photo(core_, name_, nullptr)) Tk_PhotoGetSize(handle, &w, &h);
  return w;
}

int Photo::height() const {
  int w = 0, h = 0;
  if (Tk_PhotoHandle handle = find_photo(core_, name_, nullptr)) Tk_PhotoGetSize(handle, &w, &h);
  return h;
}

// [SECTION] Owner

std::string Owner::command(std::function<void()> fn) {
  return command(Callback([fn = std::move(fn)](const CallArgs&) { fn(); }));
}

// The returned name is what goes into a widget's -command option. It stays callable until clear()
// or the owner's end, whatever happens to the widget.
std::string Owner::command(Callback fn) {
  commands_.push_back(tk_->command(std::move(fn)));
  return commands_.back().name();
}

void Owner::bind(const std::string& tag, std::string_view event, std::function<void()> fn, bool add) {
  // The command is stored before the binding refers to it, so it outlives this call and goes with
  // the owner.
  commands_.push_back(tk_->command([fn = std::move(fn)](const CallArgs&) { fn(); }));
  tk_->bind(tag, event, commands_.back(), {}, add);
}

void Owner::bind(const std::string& tag, std::string_view event, std::string_view fields, Callback fn, bool add) {
  commands_.push_back(tk_->command(std::move(fn)));
  tk_->bind(tag, event, commands_.back(), fields, add);
}

void Owner::trace(const Var& var, std::function<void()> on_write) { traces_.push_back(var.trace(std::move(on_write))); }

// Returns the name for use in an -image option; the image itself lasts until clear().
std::string Owner::keep(Image image) {
  images_.push_back(std::move(image));
  return images_.back().name();
}

// Traces go first, so that no write during the rest of the clean-up can call back into an object
// that is being taken down.
void Owner::clear() {
  traces_.clear();
  images_.clear();
  commands_.clear();
}

}  // namespace linkwacht::tk
