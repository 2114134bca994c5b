# The peer's headless run of the same gear: PartDesign involute gear, padded, checked, saved as STEP.
import os, sys, time
import FreeCAD, Part
import InvoluteGearFeature
teeth = int(os.environ.get("PEER_TEETH", "48"))
out = os.environ.get("PEER_OUT", "/tmp/peer/peer.step")
doc = FreeCAD.newDocument("peer")
body = doc.addObject("PartDesign::Body", "Body")
gear = InvoluteGearFeature.makeInvoluteGear("InvoluteGear")
gear.NumberOfTeeth = teeth
gear.Modules = "6.35 mm"          # diametral pitch 4
gear.PressureAngle = "20 deg"
body.addObject(gear)
pad = body.newObject("PartDesign::Pad", "Pad")
pad.Profile = gear
pad.Length = 50.8                  # 2 in
doc.recompute()
shape = pad.Shape
valid = shape.isValid()
shape.exportStep(out)
print("teeth", teeth, "valid", valid, "volume_in3", shape.Volume / 25.4**3, "faces", len(shape.Faces))
