// Loading a STEP text into a model: OpenCASCADE's own scanner and parser run on parts of the data section at once, and its entities are read from their records on all the cores.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "gear_file/step_loading.h"

#include "common/address_space.h"
#include "model/workers.h"

// OpenCASCADE's STEP scanner is a flex scanner: its class comes from flex's own header.
#include <Interface_Check.hxx>
#include <Interface_GeneralLib.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_Protocol.hxx>
#include <Interface_ReaderLib.hxx>
#include <Interface_ReaderModule.hxx>
#include <StepData_ReadWriteModule.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <StepData_StepReaderData.hxx>
#include <StepData_StepReaderTool.hxx>
#include <StepFile_Read.hxx>
#include <StepFile_ReadData.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <step.tab.hxx>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

namespace spurgear {

namespace {

// A part is scanned on a core of its own when it is at least this long: below
// it the thread and the part's own pages cost about what the scan saves (a
// 48-tooth gear's file, 0.6 MB, is scanned in about 22 ms on one core).
const size_t PART_LEAST_BYTES = 64u * 1024u;

// The data section is cut into this many parts a core (when long enough),
// scanned costliest first: the cores then finish together although one
// statement may cost as much as a core's share (below).
const int PARTS_PER_CORE = 3;

// The parser appends each item of a list after walking the list from its
// first item (StepFile_ReadData::CreateNewArg), so a statement's cost grows
// with the square of its length: a statement L bytes long is scanned in
// about the time of L + L * L / LIST_WALK_BYTES bytes of short statements
// (measured: a 1000-tooth gear's 6000-edge loop, 50 KB, in 25 ms, where its
// 830 KB of short statements took 35 ms).
const double LIST_WALK_BYTES = 4500.0;

// Places a part may begin are taken at most this often: close enough for
// parts of about equal cost, few enough to keep for a whole file.
const size_t CUT_CANDIDATE_SPACING_BYTES = 4096u;

// A statement that costs at least this much of a part's share is a part of
// its own, begun first (a 1000-tooth gear's shell and end faces' loops, 50 KB
// each, cost as much as 0.65 MB of short statements, twice a part's share).
// There are at most twice as many such statements as parts asked for, so
// the parts stay at most five times as many.
const double ALONE_PART_SHARE = 0.5;

// Statements at least this long are the ones weighed for a part of their
// own: a shorter one costs less than half the shortest part's share.
const size_t LONG_STATEMENT_BYTES = 8192u;

// What a part of the data section is wrapped in to make a text the scanner
// takes on its own: an empty header before it, the end of the file after it.
const char PART_OPENING[] = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
const char PART_CLOSING[] = "ENDSEC;\nEND-ISO-10303-21;\n";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A character the scanner would take as part of a name before the one at hand.
bool continues_name(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '!';
}

// Whether the keyword (with its ';') starts at at, as a token of its own.
bool keyword_at(const std::string &text, size_t at, const char *keyword, size_t length)
{
    if (at > 0 && continues_name(text[at - 1])) return false;
    return text.size() - at >= length && strncasecmp(text.c_str() + at, keyword, length) == 0;
}

// Whether an entity's label "#digits =" starts at at.
bool label_at(const std::string &text, size_t at)
{
    if (at >= text.size() || text[at] != '#') return false;
    size_t i = at + 1;
    const size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == digits) return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() && text[i] == '=';
}

// Where the quoted text opened at open closes (its last quote), or npos: as
// the scanner reads it, a quote closes only before a comma or a closing
// parenthesis (blanks, line ends and double quotes between).
size_t quoted_text_close(const std::string &text, size_t open)
{
    const size_t size = text.size();
    for (size_t j = text.find('\'', open + 1); j != std::string::npos; j = text.find('\'', j + 1)) {
        size_t k = j + 1;
        while (k < size && (text[k] == ' ' || text[k] == '"' || text[k] == '\n' || text[k] == '\r')) ++k;
        if (k < size && (text[k] == ')' || text[k] == ',')) return j;
    }
    return std::string::npos;
}

// Where the comment opened at open ("/*") closes (its last '/'), or npos.
size_t comment_close(const std::string &text, size_t open)
{
    const size_t close = text.find("*/", open + 2);
    return close == std::string::npos ? close : close + 1;
}

// Where the data section begins (just past its "DATA;"), the header's quoted
// texts and comments read as the scanner reads them; npos when there is none.
size_t data_section_start(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            i = quoted_text_close(text, i);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = comment_close(text, i);
        } else if ((c == 'D' || c == 'd') && keyword_at(text, i, "DATA;", 5)) {
            return i + 5;
        }
        if (i == std::string::npos) return i;
    }
    return std::string::npos;
}

// The last character before at that is not blank, or a blank when there is none after from.
char last_nonblank_before(const std::string &text, size_t at, size_t from)
{
    while (at > from && is_blank(text[at - 1])) --at;
    return at > from ? text[at - 1] : ' ';
}

// The characters the walk over the data section stops at: quoted texts,
// comments, scopes, "ENDSEC;" and line ends; it passes all others at once.
struct DataStops {
    bool stops[256] = {};
    DataStops()
    {
        for (const char c : {'\'', '/', '&', 'E', 'e', '\n'}) stops[static_cast<unsigned char>(c)] = true;
    }
};

// Where the data section is cut into parts, and what each part costs the
// scanner, in bytes of short statements (see LIST_WALK_BYTES).
struct Cuts {
    std::vector<size_t> at;     // where each part but the first begins
    std::vector<double> costs;  // of each part
};

// A place a part may begin, the cost of the data section before it, and
// the cost of the long statement it begins or ends (0 for none).
struct CutCandidate {
    size_t at;
    double cost_before;
    double long_statement_cost;
};

// Where the data section is cut into about parts parts of about equal cost:
// each cut at an entity's label that starts a line after a ';', as the
// scanner reads the text (outside quoted texts and comments). No cut when
// the text is not to be cut: too short, no data section found or no end
// of it, or scopes in it (an entity's scope holds entities of its own).
Cuts part_cuts(const std::string &text, int parts)
{
    const size_t data_start = data_section_start(text);
    if (parts < 2 || data_start == std::string::npos) return {};
    const size_t size = text.size();
    const size_t data = size - data_start;
    if (data / PART_LEAST_BYTES < 2) return {};
    parts = static_cast<int>(std::min<size_t>(static_cast<size_t>(parts), data / PART_LEAST_BYTES));
    static const DataStops data_stops;
    std::vector<CutCandidate> candidates;
    double cost = 0.0;
    size_t statement_start = data_start, last_candidate = data_start, data_end = std::string::npos;
    for (size_t i = data_start; i < size && data_end == std::string::npos; ++i) {
        while (i < size && !data_stops.stops[static_cast<unsigned char>(text[i])]) ++i;
        if (i == size) break;
        const char c = text[i];
        if (c == '\'') {
            i = quoted_text_close(text, i);
            if (i == std::string::npos) return {};
        } else if (c == '/') {
            if (i + 1 < size && text[i + 1] == '*') i = comment_close(text, i);
            if (i == std::string::npos) return {};
        } else if (c == '&') {
            return {};  // a scope
        } else if (c == 'E' || c == 'e') {
            if (keyword_at(text, i, "ENDSEC;", 7)) data_end = i;
        } else if (last_nonblank_before(text, i, data_start) == ';') {  // a line end after a statement
            const size_t bytes = i + 1 - statement_start;
            const double length = static_cast<double>(bytes);
            const double statement_cost = length + length * length / LIST_WALK_BYTES;
            const bool long_statement = bytes >= LONG_STATEMENT_BYTES && label_at(text, statement_start);
            if (long_statement && !candidates.empty() && candidates.back().at == statement_start) {
                candidates.back().long_statement_cost = std::max(candidates.back().long_statement_cost, statement_cost);
            } else if (long_statement) {
                candidates.push_back({statement_start, cost, statement_cost});
            }
            cost += statement_cost;
            statement_start = i + 1;
            if ((long_statement || i + 1 - last_candidate >= CUT_CANDIDATE_SPACING_BYTES) && label_at(text, i + 1)) {
                candidates.push_back({i + 1, cost, long_statement ? statement_cost : 0.0});
                last_candidate = i + 1;
            }
        }
    }
    if (data_end == std::string::npos) return {};  // the data section never ends: the loader says so
    const double last_length = static_cast<double>(data_end - statement_start);
    const double total = cost + last_length + last_length * last_length / LIST_WALK_BYTES;
    // A cut at each candidate that reaches the next share of the cost, and
    // around each statement that is to be a part of its own (the shares then
    // go on from there).
    Cuts cuts;
    const double share = total / parts;
    double cost_before = 0.0;
    for (const CutCandidate &candidate : candidates) {
        const bool beside_alone = candidate.long_statement_cost >= ALONE_PART_SHARE * share;
        const double next_share = (std::floor(cost_before / share) + 1.0) * share;
        if (!beside_alone && candidate.cost_before < next_share) continue;
        cuts.at.push_back(candidate.at);
        cuts.costs.push_back(candidate.cost_before - cost_before);
        cost_before = candidate.cost_before;
    }
    cuts.costs.push_back(total - cost_before);
    if (cuts.at.empty()) return {};
    return cuts;
}

// One part's records, as OpenCASCADE's scanner and parser made them.
struct ScannedPart {
    StepFile_ReadData records;
    bool scanned = false;  // parsed to its end without a fault
};

// OpenCASCADE's scanner, fed one part's text in blocks. Its own input is
// built to take one character a call (flex's interactive input), and flex then
// steps back over the token read so far at every character: fed whole
// buffers, it reads the same tokens several times faster.
class PartScanner : public step::scanner {
public:
    PartScanner(StepFile_ReadData *records, std::istream *in, std::vector<std::string_view> pieces)
        : step::scanner(records, in), pieces_(std::move(pieces))
    {
    }

protected:
    int LexerInput(char *buffer, int most) override
    {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) {
            ++piece_;
            at_ = 0;
        }
        if (piece_ == pieces_.size() || most <= 0) return 0;
        const size_t length = std::min(pieces_[piece_].size() - at_, static_cast<size_t>(most));
        std::memcpy(buffer, pieces_[piece_].data() + at_, length);
        at_ += length;
        return static_cast<int>(length);
    }

private:
    std::vector<std::string_view> pieces_;
    size_t piece_ = 0;
    size_t at_ = 0;
};

// The pieces of part k of the cut text: the file's own opening and header for the first, its own end for the last.
std::vector<std::string_view> part_pieces(const std::string &text, const std::vector<size_t> &cuts, size_t k)
{
    const size_t begin = k == 0 ? 0 : cuts[k - 1];
    const size_t end = k == cuts.size() ? text.size() : cuts[k];
    std::vector<std::string_view> pieces;
    if (k > 0) pieces.emplace_back(PART_OPENING, sizeof PART_OPENING - 1);
    pieces.emplace_back(text.data() + begin, end - begin);
    if (k < cuts.size()) pieces.emplace_back(PART_CLOSING, sizeof PART_CLOSING - 1);
    return pieces;
}

// Scans and parses one part's text; false when the parser or the scanner
// met anything wrong (the whole text is then loaded by StepFile_Read).
bool scan_part(std::vector<std::string_view> pieces, ScannedPart *part)
{
    std::istringstream in;  // the scanner's own stream, left empty: its input is the pieces
    try {
        OCC_CATCH_SIGNALS
        PartScanner scanner(&part->records, &in, std::move(pieces));
        scanner.yyrestart(&in);
        step::parser parser(&scanner);
        if (parser.parse() != 0) return false;
    } catch (const Standard_Failure &) {
        return false;
    }
    const Handle(Interface_Check) faults = new Interface_Check;
    return part->records.ErrorHandle(faults) && faults->NbFails() == 0;
}

// The records whose entities are read in one go on a core: about 60 chunks
// for a 1000-tooth gear's 228,000 entities, enough for the cores to share
// them evenly, each with a library of its own that costs next to nothing.
const int READ_AHEAD_CHUNK_RECORDS = 4096;

// The records whose entities are made (empty, of the type each record
// names) in one go on a core: about 90 chunks for a 1000-tooth gear's
// 356,000 records (its entities and their lists), each with libraries of
// its own.
const int RECOGNITION_CHUNK_RECORDS = 4096;

// The empty entity of a record's type for the records of one chunk, as
// OpenCASCADE's tool recognises it with no recognizer given (its
// RecognizeByLib): the first reader module whose case number for the
// record is not 0, then the first general module of that module's protocol
// makes the entity (NewVoid). A simple record's case number depends on its
// type alone (the case of the type's name in the module's table), so both
// are found once per type (a type is one name of the reader's table of
// names, kept at one address); the threads then share no count of
// references to the modules. A complex record, and a type whose general
// module makes no empty entity (its reader module would then read the
// record, whose references are being resolved at the same time), are left
// to the tool.
class ChunkRecognizer {
public:
    explicit ChunkRecognizer(const Handle(StepData_Protocol) &protocol) : general_(protocol), readers_(protocol) {}
    // Record num's empty entity, or null where the tool is to recognise it.
    Handle(Standard_Transient) made(const Handle(StepData_StepReaderData) &reader, int num)
    {
        if (reader->IsComplex(num)) return nullptr;
        const TCollection_AsciiString *type = &reader->RecordType(num);
        const Known *known = nullptr;
        for (const Known &k : known_)
            if (k.type == type) known = &k;
        if (known == nullptr) known = &learn(reader, num, type);
        Handle(Standard_Transient) entity;
        if (known->module.IsNull() || !known->module->NewVoid(known->case_number, entity)) return nullptr;
        return entity;
    }

private:
    struct Known {
        const TCollection_AsciiString *type;
        Handle(Interface_GeneralModule) module;  // null: the tool recognises the type's records
        int case_number;
    };
    // The module and case of record num's type, found as RecognizeByLib finds them.
    const Known &learn(const Handle(StepData_StepReaderData) &reader, int num, const TCollection_AsciiString *type)
    {
        known_.push_back({type, nullptr, 0});
        Known &known = known_.back();
        Handle(Interface_Protocol) protocol;
        for (readers_.Start(); readers_.More(); readers_.Next()) {
            if (readers_.Module().IsNull()) continue;
            known.case_number = readers_.Module()->CaseNum(reader, num);
            if (known.case_number > 0) {
                protocol = readers_.Protocol();
                break;
            }
        }
        if (known.case_number <= 0 || protocol.IsNull()) return known;
        for (general_.Start(); general_.More(); general_.Next()) {
            if (general_.Protocol().IsNull() || general_.Protocol()->DynamicType() != protocol->DynamicType()) continue;
            known.module = general_.Module();
            break;
        }
        return known;
    }

    Interface_GeneralLib general_;
    Interface_ReaderLib readers_;
    std::vector<Known> known_;
};

// The records' empty entities made on all cores beside the caller, while
// OpenCASCADE's tool resolves the records' references (SetEntityNumbers,
// which writes only the parameters' entity numbers, the reader's global
// check and its messages; recognition reads only the records' types and
// the chain of a complex record's types, all set before). Each entity is
// handed to the tool's own pass over the records (SetEntities), which
// binds it and reports on the records left to it as it always does.
// Everything is left to the tool when the threads cannot be had or a fault
// or an exception stops the making; under a limit on the address space it
// is not begun (the file's work runs on one thread there).
class EntitiesAhead {
public:
    EntitiesAhead(const Handle(StepData_StepReaderData) &reader, const Handle(StepData_Protocol) &protocol)
        : reader_(reader), made_(static_cast<size_t>(reader->NbRecords()) + 1)
    {
        if (address_space_limited()) return;
        const int chunks = (reader->NbRecords() + RECOGNITION_CHUNK_RECORDS - 1) / RECOGNITION_CHUNK_RECORDS;
        // Made here one after the other: a library is taken from OpenCASCADE's process-wide lists.
        recognizers_.resize(static_cast<size_t>(chunks));
        for (std::unique_ptr<ChunkRecognizer> &recognizer : recognizers_)
            recognizer = std::make_unique<ChunkRecognizer>(protocol);
        try {
            making_ = std::thread([this, chunks] { make(chunks); });
        } catch (const std::system_error &) {
            recognizers_.clear();  // no thread to be had: the tool recognises every record
        }
    }
    ~EntitiesAhead() { wait(); }
    EntitiesAhead(const EntitiesAhead &) = delete;
    EntitiesAhead &operator=(const EntitiesAhead &) = delete;

    // Record num's entity made ahead (handed over once), or null; waits for the making the first time.
    Handle(Standard_Transient) take(int num)
    {
        wait();
        const size_t record = static_cast<size_t>(num);
        if (failed_ || record >= made_.size()) return nullptr;
        return std::move(made_[record]);
    }

private:
    void make(int chunks)
    {
        try {
            for_each_index(chunks, Workers::CAUGHT, [&](int chunk) {
                ChunkRecognizer &recognizer = *recognizers_[static_cast<size_t>(chunk)];
                const int last = std::min(reader_->NbRecords(), (chunk + 1) * RECOGNITION_CHUNK_RECORDS);
                for (int num = reader_->FindNextRecord(chunk * RECOGNITION_CHUNK_RECORDS); num > 0 && num <= last;
                     num = reader_->FindNextRecord(num))
                    made_[static_cast<size_t>(num)] = recognizer.made(reader_, num);
            });
        } catch (...) {
            failed_ = true;
        }
    }
    void wait()
    {
        if (making_.joinable()) making_.join();
        recognizers_.clear();
    }

    const Handle(StepData_StepReaderData) &reader_;
    std::vector<Handle(Standard_Transient)> made_;
    std::vector<std::unique_ptr<ChunkRecognizer>> recognizers_;
    bool failed_ = false;
    std::thread making_;
};

// The entities whose labels are set in one go on a core once the model is loaded.
const int LABEL_CHUNK_RECORDS = 16384;

// OpenCASCADE's reading tool, given the records' entities made ahead (by
// EntitiesAhead) and told which of them were already read (ahead, on all
// cores, by read_entities_ahead): the loader's own passes over the records
// then take those as made and read and make and read only the others, so
// that everything else it does (binding the entities to their records,
// adding them to the model in order, reports on failed ones) is its own;
// their labels are set on all cores.
class ReadAheadTool : public StepData_StepReaderTool {
public:
    ReadAheadTool(const Handle(StepData_StepReaderData) &reader, const Handle(StepData_Protocol) &protocol,
                  EntitiesAhead *made_ahead, std::vector<const Standard_Transient *> *read_ahead)
        : StepData_StepReaderTool(reader, protocol), made_ahead_(made_ahead), read_ahead_(read_ahead)
    {
    }
    // The entity made ahead where there is one (no recognizer is given: the tool's own would recognise it by its libraries).
    Standard_Boolean Recognize(const Standard_Integer num, Handle(Interface_Check) &check,
                               Handle(Standard_Transient) &entity) override
    {
        if (Handle(Standard_Transient) made = made_ahead_->take(num); !made.IsNull()) {
            entity = std::move(made);
            return Standard_True;
        }
        return StepData_StepReaderTool::Recognize(num, check, entity);
    }
    Standard_Boolean AnalyseRecord(const Standard_Integer num, const Handle(Standard_Transient) &entity,
                                   Handle(Interface_Check) &check) override
    {
        // Only the entity read ahead, once: the loader reads a failed record again into an unknown entity.
        const size_t record = static_cast<size_t>(num);
        if (record < read_ahead_->size() && (*read_ahead_)[record] != nullptr && (*read_ahead_)[record] == entity.get()) {
            (*read_ahead_)[record] = nullptr;
            return !check->HasFailed();
        }
        return StepData_StepReaderTool::AnalyseRecord(num, entity, check);
    }
    // Each record's entity labelled with the record's label, as OpenCASCADE's
    // EndRead does, one record after the other until the first entity the
    // model holds has made the model's table of labels, then on all cores:
    // each entity's label then is written only to its own place in the table
    // (the entities, each made for its own record, are all different), and
    // the model's entities are only looked up.
    void EndRead(const Handle(Interface_InterfaceModel) &model) override
    {
        const Handle(StepData_StepModel) step_model = Handle(StepData_StepModel)::DownCast(model);
        const Handle(StepData_StepReaderData) reader = Handle(StepData_StepReaderData)::DownCast(Data());
        if (step_model.IsNull() || reader.IsNull()) return StepData_StepReaderTool::EndRead(model);
        int num = reader->FindNextRecord(0);
        for (; num != 0; num = reader->FindNextRecord(num)) {
            const bool held = step_model->Number(reader->BoundEntity(num)) != 0;
            step_model->SetIdentLabel(reader->BoundEntity(num), reader->RecordIdent(num));
            if (held) break;
        }
        if (num == 0) return;
        std::vector<int> records;
        for (num = reader->FindNextRecord(num); num != 0; num = reader->FindNextRecord(num)) records.push_back(num);
        const int count = static_cast<int>(records.size());
        for_each_index((count + LABEL_CHUNK_RECORDS - 1) / LABEL_CHUNK_RECORDS, Workers::CAUGHT, [&](int chunk) {
            const int last = std::min(count, (chunk + 1) * LABEL_CHUNK_RECORDS);
            for (int k = chunk * LABEL_CHUNK_RECORDS; k < last; ++k) {
                const int record = records[static_cast<size_t>(k)];
                step_model->SetIdentLabel(reader->BoundEntity(record), reader->RecordIdent(record));
            }
        });
    }

private:
    EntitiesAhead *made_ahead_;
    std::vector<const Standard_Transient *> *read_ahead_;
};

// The module that reads entities of a type, and the type's case in it, for
// one chunk of records: selected from the chunk's own library once per type
// (as OpenCASCADE's own tools keep them, by type), so that the threads do
// not share the counts of references to the modules, which every selection
// would otherwise raise and lower on all cores at once.
class ChunkReaders {
public:
    explicit ChunkReaders(const Handle(StepData_Protocol) &protocol) : library_(protocol) {}
    // False when the library has no module for the entity (the loader then reads it).
    bool select(const Handle(Standard_Transient) &entity, const StepData_ReadWriteModule **module, int *case_number)
    {
        const Standard_Type *type = entity->DynamicType().get();
        for (const Selected &known : selected_)
            if (known.type == type) {
                *module = known.module.get();
                *case_number = known.case_number;
                return !known.module.IsNull();
            }
        Handle(Interface_ReaderModule) found;
        Standard_Integer number = 0;
        library_.Select(entity, found, number);
        selected_.push_back({type, Handle(StepData_ReadWriteModule)::DownCast(found), number});
        *module = selected_.back().module.get();
        *case_number = number;
        return *module != nullptr;
    }

private:
    struct Selected {
        const Standard_Type *type;
        Handle(StepData_ReadWriteModule) module;
        int case_number;
    };
    Interface_ReaderLib library_;
    std::vector<Selected> selected_;
};

// Reads the records' entities (made empty by the tool's preparation) from
// their parameters on all cores, as the loader's tool reads each one (its
// module's ReadStep), each chunk of records with a library of its own (made
// here one after the other: a library is taken from OpenCASCADE's
// process-wide lists). Reading an entity writes only to it; it reads the
// reader's records and the entities it refers to. The entities read are
// marked in the result by record (one of a type no module reads is left to
// the loader). Only a reading without a word is kept: OpenCASCADE words its
// fails and warnings in one buffer shared by all threads, and a thread that
// words one while another does can have the other's message lost (seen: a
// fail missing from a damaged file's count), so when any entity's reading
// had a word for it, every record is left to the loader, which reads them
// alone, as always. A fault while reading leaves every record to the loader
// too.
// OpenCASCADE's reader data keep, process-wide, where the last record read
// from has its first parameter, for the reader data made last only (they
// take it that one file is read at a time): other reader data, made here
// before the threads start, keep every thread from that shortcut to the
// record's own index of its parameters (the same parameters, found without
// any shared state).
std::vector<const Standard_Transient *> read_entities_ahead(const Handle(StepData_StepReaderData) &reader,
                                                            const Handle(StepData_Protocol) &protocol)
{
    std::vector<int> records;
    for (int num = reader->FindNextRecord(0); num > 0; num = reader->FindNextRecord(num)) records.push_back(num);
    std::vector<const Standard_Transient *> read(static_cast<size_t>(reader->NbRecords()) + 1, nullptr);
    const int count = static_cast<int>(records.size());
    const int chunks = (count + READ_AHEAD_CHUNK_RECORDS - 1) / READ_AHEAD_CHUNK_RECORDS;
    std::vector<std::unique_ptr<ChunkReaders>> readers(static_cast<size_t>(chunks));
    for (std::unique_ptr<ChunkReaders> &chunk_readers : readers) chunk_readers = std::make_unique<ChunkReaders>(protocol);
    const Handle(StepData_StepReaderData) made_last = new StepData_StepReaderData(0, 1, 1);
    std::atomic<bool> worded(false);
    try {
        for_each_index(chunks, Workers::CAUGHT, [&](int chunk) {
            ChunkReaders &chunk_readers = *readers[static_cast<size_t>(chunk)];
            const int last = std::min(count, (chunk + 1) * READ_AHEAD_CHUNK_RECORDS);
            for (int k = chunk * READ_AHEAD_CHUNK_RECORDS; k < last; ++k) {
                const int num = records[static_cast<size_t>(k)];
                const Handle(Standard_Transient) &entity = reader->BoundEntity(num);
                const StepData_ReadWriteModule *module = nullptr;
                int case_number = 0;
                if (entity.IsNull() || !chunk_readers.select(entity, &module, &case_number)) continue;
                Handle(Interface_Check) check = new Interface_Check(entity);
                module->ReadStep(case_number, reader, num, check, entity);
                if (check->NbFails() > 0 || check->NbWarnings() > 0) worded = true;
                read[static_cast<size_t>(num)] = entity.get();
            }
        });
    } catch (const Standard_Failure &) {
        worded = true;
    }
    if (worded) std::fill(read.begin(), read.end(), nullptr);
    return read;
}

// The parts' records handed to one reader in the file's order, then the
// entities made and their references resolved, as StepFile_Read does.
int load_parts(std::vector<std::unique_ptr<ScannedPart>> &parts, const Handle(StepData_StepModel) &model,
               const Handle(StepData_Protocol) &protocol)
{
    int header = 0, records = 0, parameters = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        int part_header = 0, part_records = 0, part_parameters = 0;
        parts[k]->records.GetFileNbR(&part_header, &part_records, &part_parameters);
        if (k == 0) header = part_header;
        records += part_records;
        parameters += part_parameters;
    }
    Handle(StepData_StepReaderData) reader =
        new StepData_StepReaderData(header, records, parameters, model->SourceCodePage());
    int number = 0;
    for (const std::unique_ptr<ScannedPart> &part : parts) {
        int part_header = 0, part_records = 0, part_parameters = 0;
        part->records.GetFileNbR(&part_header, &part_records, &part_parameters);
        for (int r = 1; r <= part_records; ++r) {
            int arguments = 0;
            char *ident = nullptr;
            char *type = nullptr;
            part->records.GetRecordDescription(&ident, &type, &arguments);
            reader->SetRecord(++number, ident, type, arguments);
            if (arguments > 0) {
                Interface_ParamType kind;
                char *value = nullptr;
                while (part->records.GetArgDescription(&kind, &value) == 1) reader->AddStepParam(number, value, kind);
            }
            reader->InitParams(number);
            part->records.NextRecord();
        }
        // The records' texts stay until the entities are made: the reader keeps pointers to them.
        part->records.ClearRecorder(1);
    }
    std::vector<const Standard_Transient *> read_ahead;
    EntitiesAhead made_ahead(reader, protocol);
    ReadAheadTool tool(reader, protocol, &made_ahead, &read_ahead);
    // A fault while the entities are made beside lands on this frame, within
    // the making's scope, and is raised again as an exception that waits for
    // the making as it leaves: landing on the caller's frame, it would leave
    // the making running on this function's abandoned stack.
    try {
        OCC_CATCH_SIGNALS
        tool.SetErrorHandle(Standard_True);
        const Handle(StepData_FileRecognizer) none;
        tool.PrepareHeader(none);
        tool.Prepare(none);
        read_ahead = read_entities_ahead(reader, protocol);
        tool.LoadModel(model);
    } catch (const Standard_Failure &) {
        throw;
    }
    if (model->Protocol().IsNull()) model->SetProtocol(protocol);
    // StepFile_Read's own words for references it could not resolve.
    if (const int fails = reader->GlobalCheck()->NbFails(); fails > 0)
        Message::SendInfo() << "*** ERR StepReaderData : Unresolved Reference : Fails Count : " << fails << " ***";
    tool.Clear();
    return 0;
}

}  // namespace

int load_step_text(const std::string &path, const std::string &text, const Handle(StepData_StepModel) &model,
                   const Handle(StepData_Protocol) &protocol)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Cuts cuts = part_cuts(text, cores * PARTS_PER_CORE);
    bool scanned = !cuts.at.empty();
    std::vector<std::unique_ptr<ScannedPart>> parts;
    if (scanned) {
        parts.resize(cuts.at.size() + 1);
        // The costliest first (the cores take the parts in this order).
        std::vector<size_t> order(parts.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cuts.costs[a] > cuts.costs[b]; });
        try {
            for_each_index(static_cast<int>(parts.size()), Workers::CAUGHT, [&](int taken) {
                const size_t k = order[static_cast<size_t>(taken)];
                // Made on the core that scans it: each part's pages are its own.
                parts[k] = std::make_unique<ScannedPart>();
                ScannedPart &part = *parts[k];
                part.scanned = scan_part(part_pieces(text, cuts.at, k), &part);
            });
        } catch (const Standard_Failure &) {
            scanned = false;
        }
        for (size_t k = 0; k < parts.size() && scanned; ++k) {
            int header = 0, records = 0, parameters = 0;
            if (parts[k]) parts[k]->records.GetFileNbR(&header, &records, &parameters);
            // Past the first part, the header is the empty one it was given.
            scanned = parts[k] && parts[k]->scanned && (k == 0 || header == 0);
        }
    }
    if (!scanned) {
        parts.clear();
        std::istringstream in(text);
        return StepFile_Read(path.c_str(), &in, model, protocol);
    }
    return load_parts(parts, model, protocol);
}

}  // namespace spurgear
