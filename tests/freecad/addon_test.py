# The FreeCAD add-on's tests, run by freecadcmd (tests/freecad/run_freecad_test.sh): gears and pairs made,
# recomputed, refused, saved and reopened inside FreeCAD, each figure checked against a run of spurgear
# itself for the same values, and the inspection of FreeCAD's own shape.
# $SPURWORK_TEST_GROUP names the group (a TestCase class) to run; exit 77 when every test of it skipped.
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import FreeCAD
import Part

import spurwork_freecad
from spurwork_freecad import SpurgearError, find_spurgear, inspect, make_gear, make_pair

SPURGEAR = os.environ["SPURGEAR"]
# spurgear's volumes come from its own integrals of the exact solid, FreeCAD's from OpenCASCADE's
# on the shape read back: the two agree to about 1e-13; a different gear is off by far more.
VOLUME_RELATIVE_TOLERANCE = 1e-9
# Lengths in the reports are the same doubles spurgear printed, through FreeCAD's Quantity.
REPORT_TOLERANCE_MM = 1e-9
# A solid's centre of mass lies on its axis by its N-fold symmetry, to the modeller's accuracy.
AXIS_TOLERANCE_MM = 1e-6
# A small metric gear: fast to build, and its values are round in millimetres.
SMALL_GEAR = {"System": 2, "Teeth": 30, "Module": 2, "Length": 20}
# A small pair (standard centre distance 50 mm) and the same values on spurgear pair's command line.
SMALL_PAIR = {"System": 2, "Teeth": 20, "Module": 2, "Length": 10, "MateTeeth": 30}
SMALL_PAIR_ARGUMENTS = ["pair", "--units", "mm", "--system", "2", "--teeth", "20", "--module", "2", "--length", "10",
                        "--mate-teeth", "30"]


def spurgear_summary(arguments, stem="gear"):
    """spurgear run directly in a scratch folder: the JSON it writes beside its STEP (stem.json)."""
    folder = tempfile.mkdtemp(prefix="spurwork_reference_")
    try:
        done = subprocess.run([SPURGEAR] + arguments + ["-o", stem + ".step"], cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("spurgear %s exited %d: %s%s" % (arguments, done.returncode, done.stdout, done.stderr))
        summaries = {}
        for name in os.listdir(folder):
            if name.endswith(".json"):
                with open(os.path.join(folder, name), encoding="utf-8") as summary:
                    summaries[name[:-5]] = json.load(summary)
        return summaries
    finally:
        shutil.rmtree(folder)


def build_volume(arguments):
    return spurgear_summary(["--units", "mm"] + arguments)["gear"]["body"]["volume"]


def mm(quantity):
    return float(getattr(quantity, "Value", quantity))


class FreeCadDocumentTest(unittest.TestCase):
    """Each test in a fresh document, closed afterwards."""

    def setUp(self):
        self.doc = FreeCAD.newDocument("SpurworkTest")

    def tearDown(self):
        FreeCAD.closeDocument(self.doc.Name)

    def assertVolume(self, shape, expected):
        self.assertAlmostEqual(shape.Volume / expected, 1.0, delta=VOLUME_RELATIVE_TOLERANCE,
                               msg="volume %.12g mm^3, spurgear's %.12g" % (shape.Volume, expected))

    def assertRecomputed(self, obj):
        self.assertNotIn("Invalid", obj.State, obj.getStatusString())


class GearObject(FreeCadDocumentTest):

    def test_gear_is_one_valid_solid_of_the_commands_volume(self):
        cases = [
            (SMALL_GEAR, ["--system", "2", "--teeth", "30", "--module", "2", "--length", "20"]),
            ({"System": 5, "Teeth": 24, "PitchDiameter": "2 in", "Length": "0.5 in"},
             ["--system", "5", "--teeth", "24", "--pitch-diameter", "50.8", "--length", "12.7"]),
        ]
        for props, arguments in cases:
            with self.subTest(props=props):
                gear = make_gear(self.doc, **props)
                self.doc.recompute()
                self.assertRecomputed(gear)
                self.assertTrue(gear.Shape.isValid())
                self.assertEqual(len(gear.Shape.Solids), 1)
                self.assertVolume(gear.Shape, build_volume(arguments))

    def test_report_properties_are_the_commands_summary(self):
        gear = make_gear(self.doc, **SMALL_GEAR)
        self.doc.recompute()
        summary = spurgear_summary(["--units", "mm", "--system", "2", "--teeth", "30", "--module", "2",
                                    "--length", "20"])["gear"]
        expected = {"OutsideDiameter": summary["gear"]["outside_diameter"],
                    "RootDiameter": summary["gear"]["root_diameter"],
                    "OverPins": summary["shop_figures"]["over_pins"]["ideal"],
                    "PinDiameter": summary["shop_figures"]["over_pins"]["pin_diameter"]}
        for name, value in expected.items():
            self.assertAlmostEqual(mm(getattr(gear, name)), value, delta=REPORT_TOLERANCE_MM, msg=name)
        self.assertEqual(gear.getEditorMode("OutsideDiameter"), ["ReadOnly"])

    def test_changed_teeth_recompute_to_the_new_gear(self):
        gear = make_gear(self.doc, **SMALL_GEAR)
        self.doc.recompute()
        gear.Teeth = 40
        self.assertIn("Touched", gear.State)
        self.doc.recompute()
        self.assertRecomputed(gear)
        self.assertVolume(gear.Shape, build_volume(["--system", "2", "--teeth", "40", "--module", "2", "--length", "20"]))

    def test_refused_value_fails_the_recompute_with_spurgears_message_and_keeps_the_shape(self):
        gear = make_gear(self.doc, **SMALL_GEAR)
        self.doc.recompute()
        good_volume = gear.Shape.Volume
        # Two teeth on a 4 mm pitch diameter leave no root circle: the plug-in refuses the gear.
        gear.Teeth = 2
        self.doc.recompute()
        self.assertIn("Invalid", gear.State)
        self.assertIn("root radius", gear.getStatusString())
        self.assertIn("not positive", gear.getStatusString())
        self.assertEqual(gear.Shape.Volume, good_volume)
        # The document stays usable: a good value builds again.
        gear.Teeth = 30
        self.doc.recompute()
        self.assertRecomputed(gear)
        self.assertVolume(gear.Shape, good_volume)

    def test_saved_document_reopens_with_its_gear_and_recomputes_it(self):
        gear = make_gear(self.doc, **SMALL_GEAR)
        gear.Placement.Base = FreeCAD.Vector(100, 0, 0)
        self.doc.recompute()
        volume = gear.Shape.Volume
        folder = tempfile.mkdtemp(prefix="spurwork_fcstd_")
        try:
            path = os.path.join(folder, "gear.FCStd")
            self.doc.saveAs(path)
            FreeCAD.closeDocument(self.doc.Name)
            self.doc = FreeCAD.openDocument(path)
            gear = self.doc.getObject("Gear")
            self.assertIsInstance(gear.Proxy, spurwork_freecad.Gear)
            self.assertVolume(gear.Shape, volume)
            gear.touch()
            self.doc.recompute()
            self.assertRecomputed(gear)
            self.assertVolume(gear.Shape, volume)
            self.assertEqual(gear.Placement.Base, FreeCAD.Vector(100, 0, 0))
            self.assertEqual(gear.Teeth, 30)
            self.assertEqual(gear.SizeBy, "Module")
        finally:
            shutil.rmtree(folder)

    def test_bad_properties_are_refused_when_made(self):
        with self.assertRaisesRegex(ValueError, "not both"):
            make_gear(self.doc, Module=2, PitchDiameter=60)
        with self.assertRaisesRegex(ValueError, "no property Teth"):
            make_gear(self.doc, Teth=30)
        self.assertEqual(self.doc.Objects, [])


class PairObject(FreeCadDocumentTest):

    def test_pair_is_two_solids_at_the_centre_distance_with_the_commands_report(self):
        cases = [
            ({}, []),
            ({"CentreDistance": 50.5}, ["--centre-distance", "50.5"]),
            ({"Backlash": 0.1}, ["--backlash", "0.1"]),
        ]
        for mesh, arguments in cases:
            with self.subTest(mesh=mesh):
                pair = make_pair(self.doc, **dict(SMALL_PAIR, **mesh))
                self.doc.recompute()
                self.assertRecomputed(pair)
                report = spurgear_summary(SMALL_PAIR_ARGUMENTS + arguments, stem="pair")["pair"]
                solids = pair.Shape.Solids
                self.assertEqual(len(solids), 2)
                self.assertTrue(all(solid.isValid() for solid in solids))
                centre = report["centre_distance"]
                for solid, x in zip(solids, (0.0, centre)):
                    self.assertAlmostEqual(solid.CenterOfMass.x, x, delta=AXIS_TOLERANCE_MM)
                    self.assertAlmostEqual(solid.CenterOfMass.y, 0.0, delta=AXIS_TOLERANCE_MM)
                self.assertAlmostEqual(mm(pair.OperatingCentreDistance), centre, delta=REPORT_TOLERANCE_MM)
                self.assertAlmostEqual(mm(pair.BacklashArc), report["backlash"]["arc"], delta=REPORT_TOLERANCE_MM)
                self.assertAlmostEqual(pair.ContactRatio, report["contact_ratio"]["measured"], delta=1e-12)
                self.assertAlmostEqual(mm(pair.TransmissionError), report["transmission_error"]["arc"],
                                       delta=REPORT_TOLERANCE_MM)
                self.assertEqual(pair.Interference, report["interference"])
                self.assertEqual(pair.Verdict, report["verdict"])
                self.doc.removeObject(pair.Name)


class PairRefusals(FreeCadDocumentTest):

    def test_interfering_pair_is_built_with_its_failing_verdict(self):
        # 12 teeth of 14.5 deg against 60 undercut: spurgear writes the pair and exits 1.
        pair = make_pair(self.doc, System=1, Teeth=12, PitchDiameter="2 in", Length="0.5 in", MateTeeth=60)
        self.doc.recompute()
        self.assertRecomputed(pair)
        self.assertEqual(len(pair.Shape.Solids), 2)
        self.assertTrue(pair.Interference)
        self.assertTrue(pair.Verdict.startswith("FAIL"), pair.Verdict)

    def test_unbuildable_pair_fails_with_spurgears_message(self):
        pair = make_pair(self.doc, CentreDistance=1000, **SMALL_PAIR)
        self.doc.recompute()
        self.assertIn("Invalid", pair.State)
        self.assertIn("--centre-distance 1000 leaves the teeth apart", pair.getStatusString())


class Inspection(FreeCadDocumentTest):

    def test_our_gear_passes_and_one_scaled_by_a_thousandth_fails(self):
        gear = make_gear(self.doc, **SMALL_GEAR)
        gear.Placement.Rotation = FreeCAD.Rotation(FreeCAD.Vector(1, 0, 0), 30)
        self.doc.recompute()
        report = inspect(gear)
        self.assertEqual(report["verdict"], "PASS", report.get("verdict_line"))
        self.assertEqual(gear.Verdict, "PASS")

        scaled = self.doc.addObject("Part::Feature", "Scaled")
        scaled.Shape = gear.Shape.copy().scale(1.001)
        report = inspect(scaled, values_from=gear)
        self.assertEqual(report["verdict"], "FAIL")
        self.assertIn("outside diameter", scaled.Verdict)
        self.assertTrue(scaled.Verdict.startswith("FAIL"))

    def test_a_gear_imported_from_its_step_passes(self):
        # FreeCAD's own curves-on-surface of a STEP read without them are not written with it.
        gear = make_gear(self.doc, **SMALL_GEAR)
        self.doc.recompute()
        folder = tempfile.mkdtemp(prefix="spurwork_imported_")
        try:
            subprocess.run([SPURGEAR, "--units", "mm", "--system", "2", "--teeth", "30", "--module", "2", "--length",
                            "20", "-o", "gear.step"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                           check=True)
            imported = self.doc.addObject("Part::Feature", "Imported")
            imported.Shape = Part.read(os.path.join(folder, "gear.step"))
        finally:
            shutil.rmtree(folder)
        report = inspect(imported, values_from=gear)
        self.assertEqual(report["verdict"], "PASS", report.get("verdict_line"))

    def test_a_shape_without_gear_data_or_not_a_gear_is_an_error(self):
        box = self.doc.addObject("Part::Box", "Box")
        self.doc.recompute()
        with self.assertRaisesRegex(SpurgearError, "no gear data"):
            inspect(box)
        gear = make_gear(self.doc, **SMALL_GEAR)
        self.doc.recompute()
        with self.assertRaisesRegex(SpurgearError, "Box"):
            inspect(box, values_from=gear)


class AssemblyStepReading(FreeCadDocumentTest):
    """FreeCAD 0.20's Import.insert crashes on an assembly STEP with its default link groups: the add-on
    reads pair.step with Part.read; the import works with link groups off."""

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="spurwork_assembly_")
        subprocess.run([SPURGEAR, "pair", "--units", "mm", "--system", "2", "--teeth", "30", "--module", "2",
                        "--length", "20", "--mate-teeth", "50", "-o", "pair.step"], cwd=self.folder,
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)
        self.step = os.path.join(self.folder, "pair.step")

    def tearDown(self):
        shutil.rmtree(self.folder)
        super().tearDown()

    def test_part_read_gives_both_solids(self):
        shape = spurwork_freecad.features.read_shape(self.step)
        self.assertEqual(len(shape.Solids), 2)
        self.assertTrue(shape.isValid())

    def test_import_with_link_groups_off_gives_the_named_products(self):
        import Import
        settings = FreeCAD.ParamGet("User parameter:BaseApp/Preferences/Mod/Import")
        settings.SetBool("UseLinkGroup", False)
        try:
            Import.insert(self.step, self.doc.Name)
        finally:
            settings.RemBool("UseLinkGroup")
        labels = sorted(obj.Label for obj in self.doc.Objects if obj.TypeId == "Part::Feature")
        self.assertEqual(labels, ["gear", "mate"])


class BrepForms(unittest.TestCase):
    """spurgear's solid as FreeCAD reads each form of it: the BREP text (Part.read) and the binary
    shape the add-on reads (importBinary) are the same valid solid, vertex for vertex. The binary
    keeps every number's bits; the text prints some with 15 digits, a few 1e-15 apart."""

    # Two readings of the same solid, one of it through 15-digit text: a vertex may move by the
    # last printed digit of its coordinates (gear sizes below 100 mm: under 1e-13 mm).
    SAME_POINT_MM = 1e-10

    def test_text_and_binary_are_one_solid(self):
        folder = tempfile.mkdtemp(prefix="spurwork_brep_")
        try:
            gear = ["--units", "mm", "--system", "2", "--teeth", "30", "--module", "2", "--length", "20"]
            for options in (["--brep", "-o", "gear.step"], ["--brep-only", "--brep-binary", "-o", "gear.step"]):
                subprocess.run([SPURGEAR] + gear + options, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                               check=True)
            text = Part.read(os.path.join(folder, "gear.brep"))
            binary = spurwork_freecad.features.read_binary_brep(os.path.join(folder, "gear.bin"))
        finally:
            shutil.rmtree(folder)
        for shape in (text, binary):
            self.assertTrue(shape.isValid())
            self.assertEqual(len(shape.Solids), 1)
        self.assertEqual((len(binary.Faces), len(binary.Edges)), (len(text.Faces), len(text.Edges)))
        self.assertEqual(len(binary.Vertexes), len(text.Vertexes))
        for mine, theirs in zip(binary.Vertexes, text.Vertexes):
            self.assertLess(mine.Point.distanceToPoint(theirs.Point), self.SAME_POINT_MM)
        self.assertAlmostEqual(binary.Volume / text.Volume, 1.0, delta=1e-12)


def fake_program(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as program:
        program.write("#!/bin/sh\nexit 0\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class SpurgearLookup(unittest.TestCase):
    """spurgear beside the installed add-on, else on PATH, else $SPURGEAR."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="spurwork_lookup_")
        self.addon = os.path.join(self.root, "prefix", "share", "freecad", "Mod", "Spurwork")
        os.makedirs(self.addon)
        self.beside = os.path.join(self.root, "prefix", "bin", "spurgear")
        self.on_path = os.path.join(self.root, "path", "spurgear")
        self.named = os.path.join(self.root, "named", "spurgear")

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_lookup_order(self):
        path = os.path.dirname(self.on_path)
        cases = [
            ("beside first", [self.beside, self.on_path, self.named], self.beside),
            ("then PATH", [self.on_path, self.named], self.on_path),
            ("then $SPURGEAR", [self.named], self.named),
        ]
        for what, present, expected in cases:
            with self.subTest(what):
                for program in (self.beside, self.on_path, self.named):
                    if os.path.exists(program):
                        os.remove(program)
                for program in present:
                    fake_program(program)
                found = find_spurgear(self.addon, {"PATH": path, "SPURGEAR": self.named})
                self.assertEqual(found, expected)

    def test_a_link_to_the_installed_addon_finds_the_prefix(self):
        fake_program(self.beside)
        link = os.path.join(self.root, "user", "Mod", "Spurwork")
        os.makedirs(os.path.dirname(link))
        os.symlink(self.addon, link)
        self.assertEqual(find_spurgear(link, {"PATH": ""}), self.beside)

    def test_none_found_names_the_three_places(self):
        not_executable = os.path.join(self.root, "spurgear.txt")
        open(not_executable, "w").close()
        for environment, about_variable in (({"PATH": self.root}, "not set"),
                                            ({"PATH": self.root, "SPURGEAR": not_executable}, "not an executable")):
            with self.subTest(environment=environment):
                with self.assertRaises(SpurgearError) as raised:
                    find_spurgear(self.addon, environment)
                message = str(raised.exception)
                for place in (self.beside, "on PATH", "$SPURGEAR", about_variable):
                    self.assertIn(place, message)


def spurgear_mounts():
    done = subprocess.run([SPURGEAR, "--help"], capture_output=True, text=True)
    return "--bore" in done.stdout


class Mounting(FreeCadDocumentTest):
    """Bore, keyseat, hub and set screw, given to spurgear only when set."""

    def setUp(self):
        if not spurgear_mounts():
            self.skipTest("this spurgear has no --bore option (the mounting options are not built in)")
        super().setUp()

    def test_mounted_gear_has_the_commands_volume(self):
        mounting = {"Bore": 20, "Keyseat": True, "HubDiameter": 40, "HubLength": 10, "SetScrew": 5}
        gear = make_gear(self.doc, System=2, Teeth=40, Module=2, Length=20, **mounting)
        self.doc.recompute()
        self.assertRecomputed(gear)
        self.assertEqual(len(gear.Shape.Solids), 1)
        self.assertTrue(gear.Shape.isValid())
        self.assertVolume(gear.Shape, build_volume(["--system", "2", "--teeth", "40", "--module", "2", "--length", "20",
                                                    "--bore", "20", "--keyseat", "--hub-diameter", "40",
                                                    "--hub-length", "10", "--set-screw", "5"]))

    def test_mate_mounting_goes_to_the_mate(self):
        pair = make_pair(self.doc, MateBore=20, **SMALL_PAIR)
        self.doc.recompute()
        self.assertRecomputed(pair)
        summaries = spurgear_summary(SMALL_PAIR_ARGUMENTS + ["--mate-bore", "20"], stem="pair")
        for solid, stem in zip(pair.Shape.Solids, ("pair.gear", "pair.mate")):
            self.assertVolume(solid, summaries[stem]["body"]["volume"])


def run_group(name):
    """Runs one TestCase class; the exit status: 0 passed, 1 failed, 77 every test skipped."""
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[name])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        for test, reason in result.skipped:
            print("skipped: %s: %s" % (test.id(), reason))
        return 77
    return 0


sys.exit(run_group(os.environ["SPURWORK_TEST_GROUP"]))
