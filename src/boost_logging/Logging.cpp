/*
 * Sets up the program's global Boost.Log severity logger and where its records go. The logger
 * stamps each record with a running line number, the local time and the process name, and the core
 * adds the common attributes and the named-scope stack. A journal sink takes info and above into
 * `<stem>_debug.log`, truncated but only created once something is written. An error sink appends
 * error and above to size-rotated `<stem>_error-N.log` files. The stem is read when the global
 * logger is first initialised, so SetLogFileStem must be called before any logging.
 */
#include "boost_logging/Logging.h"

#include <cstdio>
#include <fstream>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>
#include <boost/log/attributes/current_process_name.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>

namespace attrs = boost::log::attributes;
namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;
using boost::log::trivial::severity_level;

namespace {

// The stem is a function-local static, so it is built on first use and not in
// static-initialisation order; it holds kDefaultLogStem until SetLogFileStem replaces it.
std::string& LogStem() {
  static std::string stem = quorel::logging::kDefaultLogStem;
  return stem;
}

// These are minimum widths: WritePadded only adds spaces to shorter text and never cuts longer
// text.
constexpr std::size_t kSeverityWidth = 7;
constexpr std::size_t kMessageWidth = 120;

void WritePadded(boost::log::formatting_ostream& out, const std::string& text, std::size_t width) {
  out << text;
  for (std::size_t i = text.size(); i < width; ++i) out << ' ';
}

// A record with no stamp, or a special one such as not-a-date-time, writes nothing here, so its
// line starts directly with " (".
void WriteTimeStamp(boost::log::formatting_ostream& out, const boost::log::record_view& record) {
  const auto stamp = boost::log::extract<boost::posix_time::ptime>("TimeStamp", record);
  if (!stamp || stamp->is_special()) return;
  const auto date = stamp->date();
  const auto time = stamp->time_of_day();
  // Fraction in microseconds whatever the clock's resolution.
  const long long ticks = time.fractional_seconds();
  const long long perSecond = boost::posix_time::time_duration::ticks_per_second();
  // This assumes one tick rate divides the other. With nanosecond ticks (1e9 per second) the
  // fraction is ticks / 1000; with millisecond ticks (1e3 per second) it is ticks * 1000.
  const long long micro =
      perSecond >= 1000000 ? ticks / (perSecond / 1000000) : ticks * (1000000 / perSecond);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06lld",
                static_cast<int>(date.year()), static_cast<int>(date.month()),
                static_cast<int>(date.day()), static_cast<int>(time.hours()),
                static_cast<int>(time.minutes()), static_cast<int>(time.seconds()), micro);
  out << text;
}

void WriteScope(boost::log::formatting_ostream& out, const attrs::named_scope_entry& scope) {
  out << scope.scope_name.c_str() << '(' << scope.file_name.c_str() << ':' << scope.line << ')';
}

// Everything from the time stamp to the arrow, shared by both formats.
void WriteRecordBody(boost::log::formatting_ostream& out, const boost::log::record_view& record) {
  WriteTimeStamp(out, record);
  out << " (";
  // A missing attribute leaves its field empty but keeps the colons, so the columns stay in place.
  if (auto process = boost::log::extract<std::string>("Process", record)) out << *process;
  out << ':';
  if (auto pid = boost::log::extract<attrs::current_process_id::value_type>("ProcessID", record))
    out << *pid;
  out << ':';
  if (auto tid = boost::log::extract<attrs::current_thread_id::value_type>("ThreadID", record))
    out << *tid;
  out << ") [";
  std::string level;
  if (auto severity = boost::log::extract<severity_level>("Severity", record)) {
    level = boost::log::trivial::to_string(*severity);
  }
  WritePadded(out, level, kSeverityWidth);
  out << "] - ";
  std::string message;
  if (auto text = boost::log::extract<std::string>("Message", record)) message = *text;
  WritePadded(out, message, kMessageWidth);
  out << "\t->\t{";
}

void JournalFormat(const boost::log::record_view& record, boost::log::formatting_ostream& out) {
  // LineID is zero-padded to seven digits, so 42 gives "0000042"; larger ids print in full, and
  // the field stays empty when there is no id.
  char lineId[16] = "";
  if (auto id = boost::log::extract<unsigned int>("LineID", record)) {
    std::snprintf(lineId, sizeof lineId, "%07u", *id);
  }
  out << lineId << " | ";
  WriteRecordBody(out, record);
  // The journal shows only the innermost scope, which is the back of the stack.
  auto scopes = boost::log::extract<attrs::named_scope::value_type>("Scope", record);
  if (scopes && !scopes->empty()) WriteScope(out, scopes->back());
  out << '}';
}

void ErrorFormat(const boost::log::record_view& record, boost::log::formatting_ostream& out) {
  WriteRecordBody(out, record);
  if (auto scopes = boost::log::extract<attrs::named_scope::value_type>("Scope", record)) {
    // Innermost scope first.
    bool first = true;
    // The scope stack is walked from back to front, so the innermost scope comes first, joined by
    // "<-".
    for (auto scope = scopes->rbegin(); scope != scopes->rend(); ++scope) {
      if (!first) out << "<-";
      first = false;
      WriteScope(out, *scope);
    }
  }
  out << '}';
}

// An output file opened (and emptied) only when the first character is written to it, so that a
// start that logs nothing leaves no empty file behind.
class FileOnFirstWrite : public std::streambuf {
 public:
  explicit FileOnFirstWrite(std::string path) : path_(std::move(path)) {}

 protected:
  // An EOF "character" is a flush request: it reports success without opening the file, so only
  // real output creates it.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (!Open()) return traits_type::eof();
    return file_.sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    return Open() ? file_.sputn(text, n) : 0;
  }
  // Syncing a stream that was never written returns success without creating the file.
  int sync() override { return file_.is_open() ? file_.pubsync() : 0; }

 private:
  // The open is tried at most once. After a failure, every later write fails at once (EOF or 0
  // characters) and is never retried.
  bool Open() {
    if (!tried_) {
      tried_ = true;
      file_.open(path_, std::ios::out | std::ios::trunc);
    }
    return file_.is_open();
  }
  std::string path_;
  std::filebuf file_;
  bool tried_ = false;
};

// A stream that owns its FileOnFirstWrite buffer.
class LazyFileStream : public std::ostream {
 public:
  // The base is built with a null buffer because buffer_ is constructed after the base; rdbuf is
  // pointed at it once it exists.
  explicit LazyFileStream(std::string path) : std::ostream(nullptr), buffer_(std::move(path)) {
    rdbuf(&buffer_);
  }

 private:
  FileOnFirstWrite buffer_;
};

// A record with no Severity attribute fails every threshold, so it is dropped.
bool AtLeast(const boost::log::attribute_value_set& values, severity_level threshold) {
  auto severity = boost::log::extract<severity_level>("Severity", values);
  return severity && *severity >= threshold;
}

}  // namespace

void quorel::logging::SetLogFileStem(const std::string& stem) {
  LogStem() = stem;
}

BOOST_LOG_GLOBAL_LOGGER_INIT(logger, boost::log::sources::severity_logger_mt<severity_level>) {
  boost::log::sources::severity_logger_mt<severity_level> log;
  // Line numbers start at 1 and go up by 1 for each record made through this logger.
  log.add_attribute("LineID", attrs::counter<unsigned int>(1, 1));
  log.add_attribute("TimeStamp", attrs::local_clock());
  log.add_attribute("Process", attrs::current_process_name());

  auto core = boost::log::core::get();
  boost::log::add_common_attributes();
  core->add_global_attribute("Scope", attrs::named_scope());
  // The core lets through every record that has a severity; each sink then narrows this with its
  // own threshold.
  core->set_filter([](const boost::log::attribute_value_set& values) {
    return AtLeast(values, severity_level::trace);
  });
  // A log file that cannot be opened or written loses records; it never stops the program.
  core->set_exception_handler(boost::log::make_exception_suppressor());

  auto journal = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>();
  journal->locked_backend()->add_stream(
      boost::make_shared<LazyFileStream>(LogStem() + "_debug.log"));
  journal->locked_backend()->auto_flush(true);

  // %N is the file counter: after kErrorRotationBytes a new numbered file is started, and an
  // existing file is appended to, not truncated.
  auto errors = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(
      keywords::file_name = LogStem() + "_error-%N.log",
      keywords::open_mode = std::ios::out | std::ios::app,
      keywords::rotation_size = quorel::logging::kErrorRotationBytes);
  errors->locked_backend()->auto_flush(true);

  journal->set_formatter(&JournalFormat);
  journal->set_filter([](const boost::log::attribute_value_set& values) {
    return AtLeast(values, severity_level::info);
  });
  errors->set_formatter(&ErrorFormat);
  errors->set_filter([](const boost::log::attribute_value_set& values) {
    return AtLeast(values, severity_level::error);
  });
  core->add_sink(journal);
  core->add_sink(errors);
  return log;
}
