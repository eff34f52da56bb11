// The Tk binding: argument lists stay data, callbacks, variables, traces,
// timers, the cross-thread post, images and owners.
#include <atomic>
#include <thread>
#include <vector>

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

using InterpTest = TkTest;

// Exercises the Tcl/Tk binding against a live interpreter, mostly by doing something through a C++
// handle and asking Tcl for the result. Handles for commands, variables, traces, timers and images
// are put in inner scopes, so that the end of the scope shows what their destruction removes.
// Names are copied out beforehand, because Tcl can still be asked about a name when its handle is
// gone. Calls posted from worker threads run only when the test lets the event loop turn.
TEST_F(InterpTest, ArgumentsAreNeverEvaluatedAsTcl) {
  // Texts that would run commands or substitute variables if pasted into a script.
  const std::vector<std::string> hostile = {"[exit 3]", "$tcl_version", "a\\nb {c", "}\"; exit 4; #",
                                            "Stra\xC3\x9F" "e \xE2\x80\x93 \xE2\x80\xA6", ""};
  tk->call({"label", ".l"});
  for (const std::string& text : hostile) {
    tk->call({"set", "::probe", text});
    EXPECT_EQ(tk->call({"set", "::probe"}), text);
    // The widget option is a second route: a label hands its text on to Tk, which must not
    // substitute it either.
    tk->call({".l", "configure", "-text", text});
    EXPECT_EQ(tk->call({".l", "cget", "-text"}), text);
  }
  EXPECT_EQ(tk->call({"info", "exists", "::probe"}), "1");
}

TEST_F(InterpTest, FailedCallThrowsWithTclMessage) {
  EXPECT_THROW(tk->call({"no_such_command_here"}), tk::TclError);
  try {
    tk->call({"expr", "1/0"});
    FAIL();
  } catch (const tk::TclError& error) {
    EXPECT_NE(std::string(error.what()).find("divide by zero"), std::string::npos);
  }
  // try_call reports the same failure as false instead of throwing.
  EXPECT_FALSE(tk->try_call({"no_such_command_here"}));
  EXPECT_TRUE(tk->try_call({"set", "::x", 1}));
}

TEST_F(InterpTest, CommandReceivesArgumentsAndReportsExceptions) {
  std::vector<std::string> seen;
  long long number = 0;
  tk::Command cmd = tk->command([&](const tk::CallArgs& args) {
    for (std::size_t i = 0; i < args.size(); ++i) seen.push_back(args.str(i));
    // The fraction is cut off, so "12.9" gives 12. The later call with "boom" has no second
    // argument, and since "kaputt" is the error expected there, reading the absent one must not
    // throw.
    number = args.integer(1);
    if (args.str(0) == "boom") throw std::runtime_error("kaputt");
  });
  // Index 0 is the first argument after the command's name, not the name itself.
  tk->call({cmd.name(), "a b", "12.9", "[x]"});
  EXPECT_EQ(seen, (std::vector<std::string>{"a b", "12.9", "[x]"}));
  EXPECT_EQ(number, 12);
  try {
    tk->call({cmd.name(), "boom"});
    FAIL();
  } catch (const tk::TclError& error) {
    // The exception crosses Tcl as an error and comes out of call as a TclError with the same
    // message.
    EXPECT_STREQ(error.what(), "kaputt");
  }
}

TEST_F(InterpTest, CommandHandleOwnsTheTclCommand) {
  std::string name;
  {
    tk::Command cmd = tk->command([](const tk::CallArgs&) {});
    name = cmd.name();
    EXPECT_EQ(tk->call({"info", "commands", name}), name);
    // After the move the old handle must no longer delete the command; the new one does so once at
    // the end of the block.
    tk::Command moved = std::move(cmd);
    EXPECT_EQ(tk->call({"info", "commands", name}), name);
  }
  EXPECT_EQ(tk->call({"info", "commands", name}), "");
}

TEST_F(InterpTest, CommandMayDeleteItselfWhileRunning) {
  auto holder = std::make_unique<tk::Command>();
  int runs = 0;
  *holder = tk->command([&](const tk::CallArgs&) {
    ++runs;
    // Nothing after this line touches the captures, as the handle that owned the callable is gone.
    // The binding has to keep the running callable alive until it returns.
    holder.reset();  // destroys the running callable's own command
  });
  // The name is copied now because holder is null after the call.
  const std::string name = holder->name();
  tk->call({name});
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(tk->call({"info", "commands", name}), "");
}

TEST_F(InterpTest, BindPassesPercentFieldsAndRejectsScripts) {
  tk->call({"frame", ".f", "-width", 100, "-height", 100});
  tk->call({"pack", ".f"});
  show_root(200, 200);
  int x = -1, y = -1;
  tk::Command cmd = tk->command([&](const tk::CallArgs& a) {
    x = static_cast<int>(a.integer(0));
    y = static_cast<int>(a.integer(1));
  });
  // Tk replaces the percent fields with the pointer position before it runs the command, so x
  // arrives as argument 0 and y as argument 1.
  tk->bind(".f", "<Button-1>", cmd, "%x %y");
  tk->call({"event", "generate", ".f", "<Button-1>", "-x", 17, "-y", 23});
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 23);
  // Tk runs a binding as a script, so anything beyond percent fields would be executed with it;
  // here "exit" would end the test program.
  EXPECT_THROW(tk->bind(".f", "<Button-2>", cmd, "%x; exit"), tk::TclError);
  EXPECT_THROW(tk->bind(".f", "<Button-2>", cmd, "[exit]"), tk::TclError);
}

TEST_F(InterpTest, VariablesRoundTripAndFollowWidgets) {
  tk::StringVar text(*tk, "Daten werden geladen \xE2\x80\xA6");
  tk::IntVar whole(*tk, 5);
  tk::BoolVar flag(*tk, true);
  tk->call({"ttk::label", ".l", "-textvariable", text.name()});
  EXPECT_EQ(tk->call({".l", "cget", "-text"}), "Daten werden geladen \xE2\x80\xA6");
  text.set("neu [x]");
  EXPECT_EQ(tk->call({".l", "cget", "-text"}), "neu [x]");
  EXPECT_EQ(whole.get(), 5);
  tk->call({"set", whole.name(), "12.7"});  // a scale writes fractions
  // Reading cuts the fraction off, and text that is no number reads as 0 instead of throwing.
  EXPECT_EQ(whole.get(), 12);
  tk->call({"set", whole.name(), "abc"});
  EXPECT_EQ(whole.get(), 0);
  EXPECT_TRUE(flag.get());
  tk->call({"set", flag.name(), "0"});
  EXPECT_FALSE(flag.get());
  // The move below hands the Tcl variable to an object that dies at once, and the variable must go
  // with it.
  const std::string name = text.name();
  { tk::StringVar gone(std::move(text)); }
  EXPECT_EQ(tk->call({"info", "exists", name}), "0");
}

TEST_F(InterpTest, TimerFiresOnceCanBeCancelledAndRestartedFromItsCallback) {
  tk::Timer timer;
  int runs = 0;
  timer.start(20, [&] { ++runs; });
  EXPECT_TRUE(timer.pending());
  EXPECT_TRUE(pump_until(*tk, [&] { return runs == 1; }));
  EXPECT_FALSE(timer.pending());
  // Waiting three times the delay would reveal a timer that repeats.
  pump(*tk, 60);
  EXPECT_EQ(runs, 1);

  timer.start(20, [&] { ++runs; });
  timer.cancel();
  pump(*tk, 60);
  EXPECT_EQ(runs, 1);

  // A named std::function can capture itself by reference and so pass itself to the next start.
  // The count is 1 here; the runs to 2 and 3 start the timer again, the run to 4 does not.
  std::function<void()> again = [&] {
    ++runs;
    if (runs < 4) timer.start(5, again);
  };
  timer.start(5, again);
  EXPECT_TRUE(pump_until(*tk, [&] { return runs == 4; }));
  {
    // Leaving the block destroys the timer before its 10 ms are over, which must cancel it.
    tk::Timer scoped;
    scoped.start(10, [&] { ++runs; });
  }
  pump(*tk, 40);
  EXPECT_EQ(runs, 4);
}

TEST_F(InterpTest, PostRunsCallsFromOtherThreadsOnTheTkThreadInOrder) {
  const std::thread::id tk_thread = std::this_thread::get_id();
  std::vector<int> order;
  bool wrong_thread = false;
  tk::Poster poster = tk->poster();
  std::vector<std::thread> workers;
  constexpr int per_worker = 500;
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&, w] {
      // Worker 0 posts the values 0 to 499 and worker 1 posts 500 to 999, so dividing a value by
      // 500 tells who posted it.
      for (int i = 0; i < per_worker; ++i) {
        poster.post([&, w, i] {
          if (std::this_thread::get_id() != tk_thread) wrong_thread = true;
          order.push_back(w * per_worker + i);
        });
      }
    });
  }
  // The loop does not run during the join, so post must return without waiting for its call to be
  // carried out.
  for (auto& t : workers) t.join();
  EXPECT_TRUE(pump_until(*tk, [&] { return order.size() == 2 * per_worker; }));
  EXPECT_FALSE(wrong_thread);
  // Each worker's calls arrive in the order it posted them.
  for (int w = 0; w < 2; ++w) {
    int last = -1;
    for (const int v : order) {
      // The two workers' calls may be interleaved, so the order is checked for one worker at a
      // time.
      if (v / per_worker != w) continue;
      EXPECT_GT(v, last);
      last = v;
    }
  }
}

TEST_F(InterpTest, PostWakesABlockingEventLoop) {
  std::atomic<bool> ran{false};
  std::thread worker([poster = tk->poster(), &ran] {
    // The pause gives the Tk thread time to enter its blocking wait before the call is posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    poster.post([&ran] { ran = true; });
  });
  // A blocking wait, as the main loop does: only the posted event can wake it.
  const auto start = std::chrono::steady_clock::now();
  while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) tk->wait_for_event();
  worker.join();
  EXPECT_TRUE(ran);
}

// Event loops that ask for some kinds of events only must leave a worker's
// result queued: run inside Tk's wait for a window to be mapped (window events
// only), a result that opens a message box froze the window. `update
// idletasks` is such a loop anyone can start.
TEST_F(InterpTest, PostedCallsWaitForAFullEventLoop) {
  int runs = 0;
  tk::Poster poster = tk->poster();
  // The join makes sure the call is queued before the loops below start; otherwise a count of 0
  // would prove nothing.
  std::thread([&] { EXPECT_TRUE(poster.post([&] { ++runs; })); }).join();
  for (int i = 0; i < 5; ++i) tk->call({"update", "idletasks"});
  EXPECT_EQ(runs, 0);
  pump(*tk, 30);
  EXPECT_EQ(runs, 1);
}

TEST_F(InterpTest, ClosedPosterRefusesAndDropsQueuedCalls) {
  int runs = 0;
  tk::Poster poster = tk->poster();
  std::thread([&] { EXPECT_TRUE(poster.post([&] { ++runs; })); }).join();
  // Closing drops the call already accepted above and makes later posts return false.
  tk->close_posts();
  pump(*tk, 30);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(poster.post([&] { ++runs; }));
  // A poster outliving its interpreter stays harmless.
  tk.reset();
  EXPECT_FALSE(poster.post([&] { ++runs; }));
  EXPECT_EQ(runs, 0);
}

TEST_F(InterpTest, FontMeasuresLikeTk) {
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  EXPECT_GT(font.linespace(), 0);
  EXPECT_EQ(font.width(""), 0);
  // The umlaut takes two bytes in UTF-8 but is one character, so measuring bytes would give
  // another width than Tk's.
  EXPECT_EQ(font.width("Ausf\xC3\xA4lle"), static_cast<int>(tk->call_int({"font", "measure", "TkDefaultFont", "Ausf\xC3\xA4lle"})));
}

TEST_F(InterpTest, TraceRunsAfterEveryWriteUntilItsHandleGoes) {
  tk::IntVar value(*tk, 0);
  std::vector<long long> seen;
  {
    const tk::Trace trace = value.trace([&] { seen.push_back(value.get()); });
    value.set(3);
    // A widget's write (here a scale moved by Tcl) counts as well.
    tk->call({"ttk::scale", ".s", "-from", 0, "-to", 10, "-variable", value.name()});
    tk->call({".s", "set", 7});
    tk->call({"set", value.name(), 9});
  }
  value.set(11);
  // The 11 is missing because it was written after the block had ended and the trace with it.
  EXPECT_EQ(seen, (std::vector<long long>{3, 7, 9}));

  // A trace that outlives its variable does nothing and is removed quietly.
  auto doomed = std::make_unique<tk::StringVar>(*tk, "a");
  int calls = 0;
  tk::Trace late = doomed->trace([&] { ++calls; });
  // The variable goes first here, so the trace's handle is left to clean up something that no
  // longer exists.
  doomed.reset();
  late.reset();
  EXPECT_EQ(calls, 0);
}

TEST_F(InterpTest, BytesPassUnchangedWhereTextWouldBeDecoded) {
  // The length is given because the first byte is zero and would end a C string. C3 28 is not
  // valid UTF-8, so decoding as text would change it.
  const std::string data("\x00\xFF\xC3\x28 \x89PNG", 9);
  const tk::Obj obj = tk::bytes(data);
  EXPECT_EQ(tk->call({"string", "length", obj}), "9");
  tk->call({"binary", "scan", obj, "H*", "::hex"});
  EXPECT_EQ(tk->call({"set", "::hex"}), "00ffc3282089504e47");
}

TEST_F(InterpTest, PhotoTakesRgbaPixelsAndGoesWithItsHandle) {
  std::string name;
  {
    tk::Photo photo(*tk);
    name = photo.name();
    // 3 x 2 pixels: red, green, blue / half-transparent white, black, clear.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                            255, 255, 255, 128, 0, 0, 0, 255, 0, 0, 0, 0};
    photo.put_block(rgba.data(), 3, 2);
    EXPECT_EQ(photo.width(), 3);
    EXPECT_EQ(photo.height(), 2);
    EXPECT_EQ(tk->call({name, "get", 2, 0}), "0 0 255");
    EXPECT_EQ(tk->call({name, "get", 1, 1}), "0 0 0");
    // Coordinates are column, then row, from 0: this is the last pixel, whose alpha is 0.
    EXPECT_EQ(tk->call({name, "transparency", "get", 2, 1}), "1");
    // The opaque form ignores alpha: same colours, nothing transparent.
    photo.put_block(rgba.data(), 3, 2, true);
    EXPECT_EQ(tk->call({name, "get", 2, 0}), "0 0 255");
    EXPECT_EQ(tk->call({name, "transparency", "get", 2, 1}), "0");
    // A smaller picture replaces the whole image, not its corner.
    photo.put_block(rgba.data(), 1, 1);
    EXPECT_EQ(tk->call({"image", "width", name}), "1");
  }
  // lsearch gives -1 when the name is not in the list of images.
  EXPECT_EQ(tk->call({"lsearch", "-exact", tk->call_obj({"image", "names"}), name}), "-1");
}

TEST_F(InterpTest, OwnerFreesItsCommandsTracesAndImages) {
  tk::StringVar text(*tk, "");
  int traced = 0, clicked = 0;
  std::string command, image;
  {
    tk::Owner owner(*tk);
    command = owner.command([&] { ++clicked; });
    owner.trace(text, [&] { ++traced; });
    image = owner.keep(tk::Photo(*tk));
    tk->call({"ttk::button", ".b", "-command", command});
    // Tk puts the path of the window that got the event in place of %W.
    owner.bind(".b", "<<Probe>>", "%W", [&](const tk::CallArgs& args) { EXPECT_EQ(args.str(0), ".b"); ++clicked; });
    tk->call({".b", "invoke"});
    tk->call({"event", "generate", ".b", "<<Probe>>"});
    text.set("x");
    // One count comes from the button's command, the other from the virtual event.
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(traced, 1);
  }
  // The variable was created outside the block, so it can still be written; only the owner's trace
  // on it is gone.
  text.set("y");
  EXPECT_EQ(traced, 1);
  EXPECT_EQ(tk->call({"info", "commands", command}), "");
  EXPECT_EQ(tk->call({"lsearch", "-exact", tk->call_obj({"image", "names"}), image}), "-1");
}

}  // namespace
}  // namespace linkwacht::testing
