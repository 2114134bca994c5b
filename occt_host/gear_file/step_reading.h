// Reading a saved gear's STEP safely: whatever the file holds, the reader
// returns a solid or says why not; it never crashes, hangs or prints.
#ifndef SPURGEAR_STEP_READING_H
#define SPURGEAR_STEP_READING_H

#include <TopoDS_Shape.hxx>

#include <functional>
#include <string>

#include "common/error.h"
#include "common/units.h"

namespace spurgear {

// A STEP file's own length unit: the one its shape's representation context
// assigns (the solid is read in inches whatever it is).
struct FileLengthUnit {
    std::string name;          // "mm", "in", "m", "cm", "ft", ...; empty when the file assigns none
    double millimetres = 0.0;  // one unit in millimetres; 0 when none
    // The unit a report on the file is in: millimetres for a metric unit (a
    // power of ten of the metre), inches for any other and for none.
    LengthUnit report_unit() const;
};

struct StepReading {
    TopoDS_Shape solid;  // the file's one solid
    double seconds = 0.0;
    // True when the shape read as written failed its check and was read again
    // with the reader's usual repairs (files from other systems may need them;
    // ours never should); not_valid_as_written then says what was wrong.
    bool repaired = false;
    std::string not_valid_as_written;
    // What is wrong with the solid as returned (repaired or not), or empty
    // when it passes the solid check. Anything else of the solid is only
    // safe to compute when this is empty.
    std::string not_valid;
    // The solid's volume (in^3), integrated where the reader catches the
    // modeller's faults; 0 when the solid is not valid.
    double volume = 0.0;
    FileLengthUnit file_unit;
    // True when the transfer was abandoned still running: the process must
    // then end without running static destructors (the reader still holds
    // OpenCASCADE's global state).
    bool abandoned = false;
};

// Work on the solid as read, done while the reader checks it (and
// integrates its volume), on a thread of its own that catches the
// modeller's faults: it is given the solid and a gate to call before
// anything it does must know the solid valid. The gate waits for the check
// and returns true with the volume when the solid passed it as written;
// false when it did not (the work is then to be left, the solid is read
// again with repairs), and then again for every later call. The reader waits
// for the work to end before it returns; a fault or an exception in it is
// the work's own to keep. It runs within the reader's time limit.
using CheckGate = std::function<bool(double *volume)>;
struct FileLengthUnit;
using WhileChecked = std::function<void(const TopoDS_Shape &solid, const FileLengthUnit &file_unit, const CheckGate &gate)>;

// Reads the STEP text at path (a regular file) in inch and returns its one
// solid and the file's own length unit, checked (and its volume integrated) on the reader's own thread,
// where the modeller's faults are caught. Refused, with kind UNREADABLE and a
// message starting "not a readable STEP": a file that is no STEP, larger than
// any gear's, whose text holds a malformed number, one beyond the bounds a
// gear's figures keep to, lists nested too deep or anything after its end,
// that OpenCASCADE's loader found faults in (unresolved references, syntax
// errors), whose transfer crashes inside the modeller or runs longer than a
// limit that grows with its size, and one that holds no solid or several.
// Running out of memory is refused with "out of memory while reading".
// With while_checked, that work is done beside the check (above).
Error read_step_solid(const std::string &path, StepReading *reading, const WhileChecked &while_checked = {});

// Starts reading the file at path, and checking its text, on a thread of its
// own, for the next read of the same file (read_step_solid, read_step_unit)
// to take if the file is unchanged: a command that first reads other files
// (the build's summary beside it) has the text ready when it reads the STEP.
// Nothing is read under a limit on the address space.
void read_step_text_ahead(const std::string &path);

// The file's own length unit alone: the same checks and load, no transfer
// (for a command whose lengths are given in the file's unit). abandoned as
// StepReading's.
Error read_step_unit(const std::string &path, FileLengthUnit *unit, bool *abandoned);

// The same for a STEP text in memory (named for messages).
Error read_step_text(const std::string &text, const std::string &name, StepReading *reading);

// Lets go of a solid read here once the caller is done with it, freeing it
// (when this was the last hold on it) on a thread of its own: a 1000-tooth
// gear's solid takes some 25 ms to free, which the caller need not wait for.
void release_solid_beside(TopoDS_Shape &&solid);

}  // namespace spurgear

#endif
