# The parametric objects of the add-on: a spur gear and a meshing pair, each a Part::FeaturePython whose
# execute runs spurgear (in millimetres) with the object's properties and takes the solid it saves.
import json
import os

import FreeCAD
import Part

from .spurgear_run import ScratchFolder, SpurgearError, number_text, run_spurgear

# The tooth systems as the command numbers them (spurgear --help).
TOOTH_SYSTEMS = ("1 full depth 14.5 deg, 2 full depth 20 deg, 3 stub 20 deg, "
                 "4 coarse pitch 20 deg, 5 coarse pitch 25 deg, 6 fine pitch 20 deg")
SIZE_BY = ["Pitch diameter", "Module"]
MESH_BY = ["Standard centre distance", "Centre distance", "Backlash"]
# spurgear's gear-data dialog defaults: 12 in pitch diameter, 48 teeth, 2 in length.
DEFAULT_PITCH_DIAMETER_MM = 304.8
DEFAULT_TEETH = 48
DEFAULT_LENGTH_MM = 50.8
DEFAULT_MODULE_MM = DEFAULT_PITCH_DIAMETER_MM / DEFAULT_TEETH
# The file stem of a run in its scratch folder.
RUN_STEM = "spurwork"

# (property type, name, group, tooltip, default) of the gear's data; a length is in millimetres inside
# FreeCAD and shown in the user's unit scheme.
GEAR_DATA = [
    ("App::PropertyIntegerConstraint", "System", "Gear", "Tooth system: " + TOOTH_SYSTEMS, (2, 1, 6, 1)),
    ("App::PropertyInteger", "Teeth", "Gear", "Number of teeth", DEFAULT_TEETH),
    ("App::PropertyEnumeration", "SizeBy", "Gear",
     "How the size is given: by the pitch diameter, or by the module (pitch diameter = teeth x module)", SIZE_BY),
    ("App::PropertyLength", "PitchDiameter", "Gear", "Pitch diameter (when SizeBy is Pitch diameter)",
     DEFAULT_PITCH_DIAMETER_MM),
    ("App::PropertyLength", "Module", "Gear", "Module (when SizeBy is Module): the pitch diameter per tooth",
     DEFAULT_MODULE_MM),
    ("App::PropertyLength", "Length", "Gear", "Tooth length along the axis", DEFAULT_LENGTH_MM),
]

# The mounting of a gear on its shaft: (name, spurgear option, kind, tooltip); a length of 0 and a
# false flag are not given to spurgear.
MOUNTING = [
    ("Bore", "--bore", "length", "Diameter of the through bore on the axis (0: none)"),
    ("Keyseat", "--keyseat", "flag", "The hub keyseat of the standard key for the bore"),
    ("HubDiameter", "--hub-diameter", "length", "Diameter of the hub standing beyond the top face (0: none)"),
    ("HubLength", "--hub-length", "length", "Length of the hub beyond the top face (0: none)"),
    ("SetScrew", "--set-screw", "length", "Tap drill diameter of the radial set-screw hole through the hub (0: none)"),
]

# The figures spurgear's summary gives of a gear: (property, type, tooltip, path in gear.json).
GEAR_REPORT = [
    ("OutsideDiameter", "App::PropertyLength", "Outside (tip) diameter", ("gear", "outside_diameter")),
    ("RootDiameter", "App::PropertyLength", "Root diameter", ("gear", "root_diameter")),
    ("BaseDiameter", "App::PropertyLength", "Base circle diameter", ("gear", "base_diameter")),
    ("OverPins", "App::PropertyLength", "Ideal measurement over pins, for PinDiameter",
     ("shop_figures", "over_pins", "ideal")),
    ("PinDiameter", "App::PropertyLength", "Pin diameter of the over-pins figure",
     ("shop_figures", "over_pins", "pin_diameter")),
    ("Volume", "App::PropertyVolume", "Volume of the solid as spurgear measured it", ("body", "volume")),
]

# The figures spurgear's pair report gives: (property, type, tooltip, path in pair.json).
PAIR_REPORT = [
    ("OperatingCentreDistance", "App::PropertyLength", "Centre distance the pair was placed at",
     ("centre_distance",)),
    ("BacklashArc", "App::PropertyDistance",
     "Least circumferential backlash over the cycle, on the mate's operating pitch circle", ("backlash", "arc")),
    ("ContactRatio", "App::PropertyFloat", "Contact ratio measured on the exact outlines",
     ("contact_ratio", "measured")),
    ("TransmissionError", "App::PropertyDistance", "Transmission error peak to peak, as an arc",
     ("transmission_error", "arc")),
    ("Interference", "App::PropertyBool", "Whether the teeth interfere anywhere in the cycle", ("interference",)),
    ("Verdict", "App::PropertyString", "The mesh check's verdict: PASS, or FAIL and why", ("verdict",)),
]

PAIR_DATA = [
    ("App::PropertyInteger", "MateTeeth", "Mate", "Number of teeth of the mate (same tooth system and pitch)", 72),
    ("App::PropertyLength", "MateLength", "Mate", "Tooth length of the mate (0: the gear's Length)", 0.0),
    ("App::PropertyEnumeration", "MeshBy", "Mesh",
     "How the mate is placed: at the standard centre distance, at CentreDistance, or at the centre distance "
     "that gives Backlash", MESH_BY),
    ("App::PropertyLength", "CentreDistance", "Mesh", "Centre distance (when MeshBy is Centre distance)", 0.0),
    ("App::PropertyLength", "Backlash", "Mesh",
     "Circumferential backlash on the operating pitch circle (when MeshBy is Backlash)", 0.0),
]


def mate_mounting():
    """The mate's mounting properties and options: MateBore, --mate-bore, ..."""
    return [("Mate" + name, "--mate-" + option[2:], kind, "Mate: " + tip) for name, option, kind, tip in MOUNTING]


def mounting_data(mounting, group):
    kinds = {"length": ("App::PropertyLength", 0.0), "flag": ("App::PropertyBool", False)}
    return [(kinds[kind][0], name, group, tip, kinds[kind][1]) for name, _, kind, tip in mounting]


def add_properties(obj, data):
    """Adds each property the object lacks (a new object, or one saved by an older add-on) with its default."""
    for kind, name, group, tip, default in data:
        if name in obj.PropertiesList:
            continue
        obj.addProperty(kind, name, group, tip)
        setattr(obj, name, default)


def add_verdict(obj):
    """The read-only Verdict property of an inspected object, added when it lacks one."""
    if "Verdict" not in obj.PropertiesList:
        obj.addProperty("App::PropertyString", "Verdict", "Report", "The last inspection's verdict")
    obj.setEditorMode("Verdict", 1)


def add_report(obj, report):
    """Adds the read-only report properties the object lacks."""
    for name, kind, tip, _ in report:
        if name not in obj.PropertiesList:
            obj.addProperty(kind, name, "Report", tip)
        obj.setEditorMode(name, 1)


def show_size_in_use(obj):
    """The size property not in use is read-only in the property editor."""
    by_module = obj.SizeBy == "Module"
    obj.setEditorMode("PitchDiameter", 1 if by_module else 0)
    obj.setEditorMode("Module", 0 if by_module else 1)


def summary_value(summary, path):
    value = summary
    for key in path:
        value = value[key]
    return value


def set_report(obj, report, summary):
    """Sets the report properties from spurgear's JSON (lengths there are in mm, as FreeCAD's). A figure
    the summary lacks or gives as null (a pin that does not fit) leaves its property as it was."""
    for name, _, _, path in report:
        try:
            value = summary_value(summary, path)
        except (KeyError, TypeError):
            continue
        if value is not None:
            setattr(obj, name, value)


def length_mm(value):
    """A length property's value in millimetres."""
    return float(getattr(value, "Value", value))


def size_arguments(obj):
    """The options giving the tooth system, teeth, size and length of the object's gear."""
    arguments = ["--units", "mm", "--system", str(obj.System), "--teeth", str(obj.Teeth)]
    if obj.SizeBy == "Module":
        arguments += ["--module", number_text(length_mm(obj.Module))]
    else:
        arguments += ["--pitch-diameter", number_text(length_mm(obj.PitchDiameter))]
    return arguments + ["--length", number_text(length_mm(obj.Length))]


def mounting_arguments(obj, mounting):
    """The mounting options that are set (a length above 0, a true flag): the others are not given."""
    arguments = []
    for name, option, kind, _ in mounting:
        value = getattr(obj, name)
        if kind == "flag":
            if value:
                arguments.append(option)
        elif length_mm(value) > 0:
            arguments += [option, number_text(length_mm(value))]
    return arguments


def read_shape(path):
    """The shape in a BREP or STEP file, read with Part.read (millimetres): FreeCAD 0.20's Import.insert
    crashes on an assembly STEP with its default link-group setting, and our pair's is one."""
    return Part.read(path)


def read_binary_brep(path):
    """The shape in a binary BREP (spurgear --brep-binary, in millimetres), read by FreeCAD's own
    reader of that form: the numbers are their bits, so it reads faster than the text."""
    shape = Part.Shape()
    shape.importBinary(path)
    return shape


def keep_placement(obj, shape):
    """Sets the object's shape, keeping where the user placed the object: the shape is given the
    object's placement before it is set, so Placement is not set again after it (which in FreeCAD's
    window costs a hidden object's view 7 ms at 48 teeth, 40 ms at 240)."""
    shape.Placement = obj.Placement
    obj.Shape = shape


class Gear:
    """A spur gear: the properties are the gear's data and mounting; execute builds it with spurgear
    and reads its solid (the BREP beside the STEP) into Shape, its summary into the Report properties."""

    def __init__(self, obj):
        obj.Proxy = self
        self.add_properties(obj)

    def add_properties(self, obj):
        add_properties(obj, GEAR_DATA + mounting_data(MOUNTING, "Mounting"))
        add_report(obj, GEAR_REPORT)
        add_verdict(obj)
        show_size_in_use(obj)

    def onDocumentRestored(self, obj):
        self.add_properties(obj)

    def onChanged(self, obj, name):
        if name == "SizeBy" and "Module" in obj.PropertiesList:
            show_size_in_use(obj)

    def arguments(self, obj):
        # The BREP is the host's own solid, read in a few milliseconds; reading the STEP would take
        # FreeCAD longer than spurgear takes to build the gear, and re-derive its edges' curves on faces.
        # The STEP and the picture are not made at all: the BREP and the summary are all it reads. In
        # binary form the BREP is written four times faster and read faster (at 240 teeth 18 ms
        # against 77 ms to write, 28 ms against 40 ms for FreeCAD to read).
        return size_arguments(obj) + mounting_arguments(obj, MOUNTING) + ["--brep-only", "--brep-binary", "-o",
                                                                          RUN_STEM + ".step"]

    def execute(self, obj):
        with ScratchFolder() as folder:
            run = run_spurgear(self.arguments(obj), folder, "Building gear " + obj.Label)
            if run.status != 0:
                raise SpurgearError("%s: %s" % (obj.Label, run.message()))
            shape = read_binary_brep(os.path.join(folder, RUN_STEM + ".bin"))
            with open(os.path.join(folder, RUN_STEM + ".json"), encoding="utf-8") as summary:
                report = json.load(summary)
        keep_placement(obj, shape)
        set_report(obj, GEAR_REPORT, report)
        obj.Verdict = ""

    def __getstate__(self):
        return None

    def __setstate__(self, state):
        return None


class Pair:
    """A gear and its mate in mesh, as spurgear pair places them: one compound of the two solids (the
    gear on the Z axis, the mate's axis through (centre distance, 0)), with the mesh check's report.
    One object, not two gears, since the mate's place and phase come from the check of both: a gear
    changed alone would leave the mesh the report speaks of."""

    def __init__(self, obj):
        obj.Proxy = self
        self.add_properties(obj)

    def add_properties(self, obj):
        add_properties(obj, GEAR_DATA + mounting_data(MOUNTING, "Mounting") + PAIR_DATA +
                       mounting_data(mate_mounting(), "Mate mounting"))
        add_report(obj, PAIR_REPORT)
        show_size_in_use(obj)
        self.show_mesh_in_use(obj)

    def show_mesh_in_use(self, obj):
        obj.setEditorMode("CentreDistance", 0 if obj.MeshBy == "Centre distance" else 1)
        obj.setEditorMode("Backlash", 0 if obj.MeshBy == "Backlash" else 1)

    def onDocumentRestored(self, obj):
        self.add_properties(obj)

    def onChanged(self, obj, name):
        if name == "SizeBy" and "Module" in obj.PropertiesList:
            show_size_in_use(obj)
        if name == "MeshBy" and "Backlash" in obj.PropertiesList:
            self.show_mesh_in_use(obj)

    def arguments(self, obj):
        arguments = ["pair"] + size_arguments(obj) + ["--mate-teeth", str(obj.MateTeeth)]
        if length_mm(obj.MateLength) > 0:
            arguments += ["--mate-length", number_text(length_mm(obj.MateLength))]
        if obj.MeshBy == "Centre distance":
            arguments += ["--centre-distance", number_text(length_mm(obj.CentreDistance))]
        elif obj.MeshBy == "Backlash":
            arguments += ["--backlash", number_text(length_mm(obj.Backlash))]
        return (arguments + mounting_arguments(obj, MOUNTING) + mounting_arguments(obj, mate_mounting()) +
                ["-o", RUN_STEM + ".step"])

    def execute(self, obj):
        with ScratchFolder() as folder:
            run = run_spurgear(self.arguments(obj), folder, "Building pair " + obj.Label)
            report_path = os.path.join(folder, RUN_STEM + ".json")
            # Exit 1 with the files written: the pair was built and checked, and its mesh fails.
            if run.status != 0 and not (run.status == 1 and os.path.isfile(report_path)):
                raise SpurgearError("%s: %s" % (obj.Label, run.message()))
            shape = read_shape(os.path.join(folder, RUN_STEM + ".step"))
            with open(report_path, encoding="utf-8") as report_file:
                report = json.load(report_file)
        keep_placement(obj, shape)
        set_report(obj, PAIR_REPORT, report)
        if report.get("verdict") != "PASS":
            FreeCAD.Console.PrintWarning("%s: %s\n" % (obj.Label, report.get("verdict")))

    def __getstate__(self):
        return None

    def __setstate__(self, state):
        return None


def set_properties(obj, props):
    """Sets the given properties; Module or PitchDiameter also chooses SizeBy, CentreDistance or
    Backlash MeshBy. An unknown name or both ways of one choice is a ValueError."""
    for first, second in (("Module", "PitchDiameter"), ("CentreDistance", "Backlash")):
        if first in props and second in props:
            raise ValueError("give %s or %s, not both" % (first, second))
    unknown = [name for name in props if name not in obj.PropertiesList]
    if unknown:
        raise ValueError("%s has no property %s" % (obj.Label, ", ".join(unknown)))
    if "Module" in props:
        obj.SizeBy = "Module"
    elif "PitchDiameter" in props:
        obj.SizeBy = "Pitch diameter"
    if "CentreDistance" in props and "MeshBy" not in props:
        obj.MeshBy = "Centre distance"
    elif "Backlash" in props and "MeshBy" not in props:
        obj.MeshBy = "Backlash"
    for name, value in props.items():
        setattr(obj, name, value)


def add_feature(doc, name, proxy_class, view_provider_name, props):
    obj = doc.addObject("Part::FeaturePython", name)
    proxy_class(obj)
    if FreeCAD.GuiUp:
        from . import view_providers
        getattr(view_providers, view_provider_name)(obj.ViewObject)
    try:
        set_properties(obj, props)
    except Exception:
        doc.removeObject(obj.Name)
        raise
    return obj


def make_gear(doc, name="Gear", **props):
    """A new gear object in doc with the given properties (System, Teeth, PitchDiameter or Module, Length,
    Bore, Keyseat, HubDiameter, HubLength, SetScrew; lengths in mm or as texts with a unit, "2 in").
    It is built at the document's next recompute."""
    return add_feature(doc, name, Gear, "ViewProviderGear", props)


def make_pair(doc, name="Pair", **props):
    """A new pair object in doc: the gear's properties as make_gear's, MateTeeth, MateLength, CentreDistance
    or Backlash (else the standard centre distance) and the mate's mounting (MateBore, ...). It is built
    at the document's next recompute."""
    return add_feature(doc, name, Pair, "ViewProviderPair", props)
