#!/usr/bin/env python3
"""Makes the model archives (KMZ) that the importer's tests and benchmark read.

    make_test_kmz.py OUT_DIR                 the test archives and house.manifest
    make_test_kmz.py --large PATH [--triangles N]
                                             one archive of about N triangles

Every archive is generated here from a model described in this file: a house
with three rooms, windows and furniture as components used many times,
textured materials (pictures written by this script), a KML file with the
start view and page views. The damaged archives are made from the good one.

house.manifest lists what the tests expect of house.kmz, one "key value" a
line (numbers in the model's units unless the key says otherwise).
"""

import argparse
import io
import math
import os
import struct
import sys
import warnings
import zipfile
import zlib

UNIT_METER = 0.0254  # the documents are in inches
FIXED_TIME = (1980, 1, 1, 0, 0, 0)

# ---- pictures -----------------------------------------------------------------


def png(width, height, pixel, alpha):
    """A PNG picture; pixel(x, y) gives (r, g, b, a) bytes."""
    channels = 4 if alpha else 3
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y)[:channels])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def bmp(width, height, pixel):
    """A 24-bit BMP picture, rows bottom-up and padded to four bytes."""
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, _ = pixel(x, y)
            row.extend((b, g, r))
        row.extend(b"\0" * (stride - len(row)))
        data.extend(row)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def brick(x, y):
    mortar = y % 8 == 0 or (x + (8 if (y // 8) % 2 else 0)) % 16 == 0
    return (200, 200, 190, 255) if mortar else (150, 60, 40, 255)


def tile(x, y):
    return (220, 210, 180, 255) if (x // 8 + y // 8) % 2 else (120, 90, 60, 255)


def glass(x, y):
    return (160, 200, 230, 96)


def rooftile(x, y):
    # Rows of clay tiles, each row shifted by half a tile, darker at its lower edge.
    shift = 4 if (y // 8) % 2 else 0
    edge = y % 8 >= 6 or (x + shift) % 8 == 0
    return (120, 40, 30, 255) if edge else (175, 70, 45, 255)


# ---- geometry -----------------------------------------------------------------


class Mesh:
    """Positions with normals (one pair per vertex), optional texture
    coordinates, and primitive groups of (kind, material symbol, corners,
    vcount); corners are vertex indices, or (vertex, uv) pairs when the mesh
    is textured."""

    def __init__(self, ident, textured):
        self.id = ident
        self.textured = textured
        self.positions, self.normals, self.uvs = [], [], []
        self.groups = []

    def vertex(self, p, n, uv=None):
        self.positions.append(p)
        self.normals.append(n)
        if self.textured:
            self.uvs.append(uv)
        return len(self.positions) - 1

    def corner(self, v):
        return (v, v) if self.textured else v

    def triangles(self, material):
        self.groups.append(["triangles", material, [], None])
        return self.groups[-1][2]

    def triangle_count(self):
        count = 0
        for kind, _, corners, vcount in self.groups:
            if kind == "triangles":
                count += len(corners) // 3
            elif kind == "polylist":
                count += sum(n - 2 for n in vcount)
        return count


def add_quad(mesh, tris, a, b, c, d, n, uv_scale=40.0):
    """Quad a b c d (counter-clockwise seen along n) as two triangles."""
    def uv(p):
        # Face-local coordinates: the two axes that the normal leaves free.
        axes = [i for i in range(3) if abs(n[i]) < 0.5]
        return (p[axes[0]] / uv_scale, p[axes[1]] / uv_scale)
    vs = [mesh.vertex(p, n, uv(p)) for p in (a, b, c, d)]
    for i in (0, 1, 2, 0, 2, 3):
        tris.append(mesh.corner(vs[i]))


def add_box(mesh, tris, x0, y0, z0, x1, y1, z1):
    p = lambda x, y, z: (x, y, z)
    add_quad(mesh, tris, p(x0, y0, z0), p(x0, y1, z0), p(x1, y1, z0), p(x1, y0, z0), (0, 0, -1))
    add_quad(mesh, tris, p(x0, y0, z1), p(x1, y0, z1), p(x1, y1, z1), p(x0, y1, z1), (0, 0, 1))
    add_quad(mesh, tris, p(x0, y0, z0), p(x1, y0, z0), p(x1, y0, z1), p(x0, y0, z1), (0, -1, 0))
    add_quad(mesh, tris, p(x1, y1, z0), p(x0, y1, z0), p(x0, y1, z1), p(x1, y1, z1), (0, 1, 0))
    add_quad(mesh, tris, p(x0, y1, z0), p(x0, y0, z0), p(x0, y0, z1), p(x0, y1, z1), (-1, 0, 0))
    add_quad(mesh, tris, p(x1, y0, z0), p(x1, y1, z0), p(x1, y1, z1), p(x1, y0, z1), (1, 0, 0))


def floor_grid(ident, width, depth, nx, ny):
    mesh = Mesh(ident, True)
    tris = mesh.triangles("tile")
    for i in range(nx):
        for j in range(ny):
            x0, x1 = width * i / nx, width * (i + 1) / nx
            y0, y1 = depth * j / ny, depth * (j + 1) / ny
            add_quad(mesh, tris, (x0, y0, 0), (x1, y0, 0), (x1, y1, 0), (x0, y1, 0), (0, 0, 1))
    return mesh


# ---- the house ----------------------------------------------------------------

W, D, H, T = 480.0, 360.0, 108.0, 6.0  # outer size, wall height and thickness (inches)


def house_model():
    """Geometries, materials, images, components and the scene of the house."""
    meshes = []

    walls = Mesh("walls", True)
    tris = walls.triangles("brick")
    for box in ((0, 0, 0, W, T, H), (0, D - T, 0, W, D, H), (0, T, 0, T, D - T, H), (W - T, T, 0, W, D - T, H),
                (240 - T / 2, T, 0, 240 + T / 2, D - T, H), (240 + T / 2, 180 - T / 2, 0, W - T, 180 + T / 2, H)):
        add_box(walls, tris, *box)
    # The edges of the front wall, as an exporter writes them beside the faces.
    edges = [0, 1, 1, 2, 2, 3, 3, 0]
    walls.groups.append(["lines", "", [walls.corner(v) for v in edges], None])
    meshes.append(walls)

    roof = Mesh("roof", True)
    ridge = H + 60
    pts = [(0, 0, H), (W, 0, H), (W, D / 2, ridge), (0, D / 2, ridge), (W, D, H), (0, D, H)]
    up_front, up_back = (0, -0.447, 0.894), (0, 0.447, 0.894)
    corners, vcount = [], []
    for face, n in (((0, 1, 2, 3), up_front), ((5, 3, 2, 4), up_back), ((0, 3, 5), (-1, 0, 0)),
                    ((1, 4, 2), (1, 0, 0))):
        # The tiles run along the eaves, their rows up the slope.
        corners.extend(roof.corner(roof.vertex(pts[i], n, (pts[i][0] / 30.0, (pts[i][1] + pts[i][2]) / 30.0)))
                       for i in face)
        vcount.append(len(face))
    roof.groups.append(["polylist", "roof", corners, vcount])
    meshes.append(roof)

    chimney = Mesh("chimney", False)
    add_box(chimney, chimney.triangles("stone"), 360, 60, H, 384, 84, ridge + 24)
    meshes.append(chimney)

    meshes.append(floor_grid("floor-living", 240 - T / 2, D, 4, 6))
    meshes.append(floor_grid("floor-kitchen", W - 240 - T / 2, 180, 4, 3))
    # The bedroom floor is laid out turned: its node turns it into place.
    meshes.append(floor_grid("floor-bedroom", 180, W - 240 - T / 2, 3, 4))

    # The frame stands 3 inches off the wall's face (y = 0), the pane in it
    # 1.5 inches out: neither shares a plane with the wall.
    frame = Mesh("window-frame", False)
    tris = frame.triangles("frame")
    for box in ((0, -3, 0, 36, 1, 3), (0, -3, 45, 36, 1, 48), (0, -3, 3, 3, 1, 45), (33, -3, 3, 36, 1, 45)):
        add_box(frame, tris, *box)
    meshes.append(frame)
    pane = Mesh("window-pane", True)
    add_quad(pane, pane.triangles("glass"), (3, -1.5, 3), (33, -1.5, 3), (33, -1.5, 45), (3, -1.5, 45), (0, -1, 0),
             42.0)
    meshes.append(pane)

    chair = Mesh("chair", False)
    tris = chair.triangles("wood")
    add_box(chair, tris, 0, 0, 16, 18, 18, 18)
    add_box(chair, tris, 0, 16, 18, 18, 18, 36)
    meshes.append(chair)
    table = Mesh("table", False)
    tris = table.triangles("wood")
    add_box(table, tris, 0, 0, 28, 48, 30, 30)
    for x, y in ((0, 0), (45, 0), (0, 27), (45, 27)):
        add_box(table, tris, x, y, 0, x + 3, y + 3, 28)
    meshes.append(table)

    images = {"brick": ("house/brick.png", png(32, 32, brick, False)),
              "tile": ("house/tile.bmp", bmp(16, 16, tile)),
              "glass": ("house/glass.png", png(8, 8, glass, True)),
              "rooftile": ("house/rooftile.png", png(16, 16, rooftile, False))}
    # name: (diffuse colour or image, specular, shininess, double sided)
    materials = {
        "brick": ("brick", None, None, False),
        "tile": ("tile", None, None, False),
        "glass": ("glass", (0.9, 0.9, 0.9, 1.0), 40.0, True),
        "frame": ((0.95, 0.95, 0.92, 1.0), None, None, False),
        "wood": ((0.55, 0.35, 0.2, 1.0), (0.2, 0.2, 0.2, 1.0), 12.0, False),
        "roof": ("rooftile", None, None, False),
    }

    def geo(mesh_id, binds=True):
        mesh = next(m for m in meshes if m.id == mesh_id)
        return ("geometry", mesh_id, binds and sorted({g[1] for g in mesh.groups if g[1]}))

    # Nodes: (id, name, transforms, instances, children); a transform is
    # ("matrix", 16 values row by row) or ("translate"/"rotate", values).
    def turned(angle_deg, x, y, z):
        c, s = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))
        return ("matrix", [c, -s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1])

    window = ("window", "Window", [], [geo("window-frame"), geo("window-pane")], [])
    chair_node = ("chair", "Chair", [], [geo("chair")], [])
    seats = [((12, -20), 0), ((30, 50), 180), ((-20, 15), -90), ((68, 6), 90)]
    table_set = ("table-set", "Table set", [], [geo("table")],
                 [("seat%d" % i, "Seat", [turned(a, x, y, 0)], [("node", "chair")], [])
                  for i, ((x, y), a) in enumerate(seats)])
    library = [window, chair_node, table_set]

    placements = [(turned(0, 60, 0, 36)), (turned(0, 180, 0, 36)), (turned(0, 300, 0, 36)),
                  (turned(0, 400, 0, 36)), (turned(180, 96, D, 36)), (turned(180, 420, D, 36)),
                  (turned(90, W, 100, 36)), (turned(-90, 0, 250, 36))]
    windows = [("window%d" % (i + 1), "Window %d" % (i + 1), [m], [("node", "window")], [])
               for i, m in enumerate(placements)]
    rooms = [
        ("living", "Living room", [("translate", [T / 2, 0, 0.5])], [geo("floor-living")],
         [("table-living", "Table", [turned(0, 90, 150, 0)], [("node", "table-set")], [])]),
        ("kitchen", "Kitchen", [("translate", [240 + T / 2, 0, 0.5])], [geo("floor-kitchen")],
         [("table-kitchen", "Table", [turned(90, 150, 60, 0)], [("node", "table-set")], [])]),
        # COLLADA applies the last transform first: turned, then moved.
        ("bedroom", "Bedroom", [("translate", [W, 180, 0.5]), ("rotate", [0, 0, 1, 90])], [geo("floor-bedroom")],
         [("table-bedroom", "Table", [turned(0, 60, 60, 0)], [("node", "table-set")], [])]),
    ]
    house = ("house", "House", [], [geo("walls"), geo("roof"), geo("chimney", False)], rooms + windows)
    scene = ("model", "Model", [], [], [house])
    return meshes, materials, images, library, scene


# ---- COLLADA text -------------------------------------------------------------


def numbers(values):
    return " ".join("%.9g" % v for v in values)


def mesh_xml(mesh):
    out = ['<geometry id="%s" name="%s"><mesh>' % (mesh.id, mesh.id)]

    def source(suffix, values, params):
        flat = [c for v in values for c in v]
        out.append('<source id="%s-%s"><float_array id="%s-%s-array" count="%d">%s</float_array>'
                   '<technique_common><accessor source="#%s-%s-array" count="%d" stride="%d">%s</accessor>'
                   '</technique_common></source>' %
                   (mesh.id, suffix, mesh.id, suffix, len(flat), numbers(flat), mesh.id, suffix, len(values),
                    len(params), "".join('<param name="%s" type="float"/>' % p for p in params)))

    source("position", mesh.positions, "XYZ")
    source("normal", mesh.normals, "XYZ")
    if mesh.textured:
        source("uv", mesh.uvs, "ST")
    out.append('<vertices id="%s-vertex"><input semantic="POSITION" source="#%s-position"/>'
               '<input semantic="NORMAL" source="#%s-normal"/></vertices>' % (mesh.id, mesh.id, mesh.id))
    for kind, material, corners, vcount in mesh.groups:
        uv = mesh.textured and kind != "lines"
        flat = [c for corner in corners for c in (corner if isinstance(corner, tuple) else (corner,))]
        if kind == "lines" and mesh.textured:
            flat = [corner[0] for corner in corners]
        per = 2 if uv else 1
        count = {"triangles": len(flat) // (3 * per), "lines": len(flat) // 2, "polylist": len(vcount or [])}[kind]
        attrs = ' material="%s"' % material if material else ""
        out.append('<%s count="%d"%s><input semantic="VERTEX" source="#%s-vertex" offset="0"/>' %
                   (kind, count, attrs, mesh.id))
        if uv:
            out.append('<input semantic="TEXCOORD" source="#%s-uv" offset="1" set="0"/>' % mesh.id)
        if vcount:
            out.append("<vcount>%s</vcount>" % " ".join(map(str, vcount)))
        out.append("<p>%s</p></%s>" % (" ".join(map(str, flat)), kind))
    out.append("</mesh></geometry>")
    return "".join(out)


def effect_xml(name, look, images, old):
    diffuse, specular, shininess, double_sided = look
    if isinstance(diffuse, str):
        image_id = diffuse + "-image"
        params = ('<newparam sid="%s-surface"><surface type="2D"><init_from>%s</init_from></surface></newparam>'
                  '<newparam sid="%s-sampler"><sampler2D><source>%s-surface</source></sampler2D></newparam>' %
                  (diffuse, image_id, diffuse, diffuse))
        channel = '<texture texture="%s-sampler" texcoord="UVSET0"/>' % diffuse
    else:
        params = ""
        channel = "<color>%s</color>" % numbers(diffuse)
    body = ["<lambert>" if specular is None else "<phong>", "<diffuse>%s</diffuse>" % channel]
    if specular is not None:
        body.append("<specular><color>%s</color></specular><shininess><float>%s</float></shininess>" %
                    (numbers(specular), numbers([shininess])))
    if old and name == "glass":
        # Older exporters wrote transparency as a translucency factor.
        body.append("<transparency><float>0.25</float></transparency>")
    body.append("</lambert>" if specular is None else "</phong>")
    extra = ('<extra><technique profile="GOOGLEEARTH"><double_sided>1</double_sided></technique></extra>'
             if double_sided else "")
    return ('<effect id="%s-effect" name="%s-effect"><profile_COMMON>%s<technique sid="COMMON">%s</technique>%s'
            '</profile_COMMON></effect>' % (name, name, params, "".join(body), extra))


def node_xml(node, out):
    ident, name, transforms, instances, children = node
    out.append('<node id="%s" name="%s">' % (ident, name))
    for kind, values in transforms:
        out.append("<%s>%s</%s>" % (kind, numbers(values), kind))
    for inst in instances:
        if inst[0] == "node":
            out.append('<instance_node url="#%s"/>' % inst[1])
            continue
        _, mesh_id, symbols = inst
        if symbols:
            binds = "".join('<instance_material symbol="%s" target="#%s-material">'
                            '<bind_vertex_input semantic="UVSET0" input_semantic="TEXCOORD" input_set="0"/>'
                            '</instance_material>' % (s, s) for s in symbols)
            out.append('<instance_geometry url="#%s"><bind_material><technique_common>%s</technique_common>'
                       '</bind_material></instance_geometry>' % (mesh_id, binds))
        else:
            out.append('<instance_geometry url="#%s"/>' % mesh_id)
    for child in children:
        node_xml(child, out)
    out.append("</node>")


def collada_text(meshes, materials, images, library, scene, tool):
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">',
           "<asset><contributor><authoring_tool>%s</authoring_tool></contributor>"
           "<created>2012-01-01T00:00:00Z</created><modified>2012-01-01T00:00:00Z</modified>"
           '<unit name="inch" meter="%s"/><up_axis>Z_UP</up_axis></asset>' % (tool, UNIT_METER)]
    old = tool.split()[-1] < "7.09"
    out.append("<library_images>")
    for key, (path, _) in sorted(images.items()):
        out.append('<image id="%s-image" name="%s-image"><init_from>%s</init_from></image>' % (key, key, path))
    out.append("</library_images><library_materials>")
    for name in materials:
        out.append('<material id="%s-material" name="%s"><instance_effect url="#%s-effect"/></material>' %
                   (name, name, name))
    out.append("</library_materials><library_effects>")
    out.extend(effect_xml(name, look, images, old) for name, look in materials.items())
    out.append("</library_effects><library_geometries>")
    out.extend(mesh_xml(m) for m in meshes)
    out.append("</library_geometries><library_nodes>")
    for node in library:
        node_xml(node, out)
    out.append('</library_nodes><library_visual_scenes><visual_scene id="SketchUpScene" name="SketchUp">')
    node_xml(scene, out)
    out.append('</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#SketchUpScene"/>'
               "</scene></COLLADA>")
    return "\n".join(out)


# ---- KML --------------------------------------------------------------------

LOCATION = (47.1234, 8.4321, 412.0)  # latitude, longitude, altitude (m)
START = dict(latitude=47.1239, longitude=8.4316, altitude=415.0, heading=35.0, tilt=70.0, range=40.0)
PAGES = [dict(latitude=47.1230, longitude=8.4325, altitude=413.5, heading=-20.0, tilt=80.0, range=25.0),
         dict(latitude=47.1234, longitude=8.4321, altitude=412.0, heading=0.0, tilt=0.0, range=60.0),
         dict(latitude=47.12345, longitude=8.43205, altitude=413.0, heading=90.0, tilt=90.0, range=5.0)]


def look_at(v):
    return "<LookAt>%s</LookAt>" % "".join("<%s>%r</%s>" % (k, v[k], k) for k in
                                           ("longitude", "latitude", "altitude", "heading", "tilt", "range"))


def kml_text():
    lat, lon, alt = LOCATION
    pages = "".join("<Placemark><name>Page %d</name>%s</Placemark>" % (i + 1, look_at(p)) for i, p in enumerate(PAGES))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<kml><Folder><name>house</name>%s'
            "<Placemark><name>Model</name><Model><altitudeMode>relativeToGround</altitudeMode>"
            "<Location><longitude>%r</longitude><latitude>%r</latitude><altitude>%r</altitude></Location>"
            "<Link><href>models/house.dae</href></Link></Model></Placemark>"
            "<Folder><name>Pages</name>%s</Folder></Folder></kml>\n" % (look_at(START), lon, lat, alt, pages))


# ---- archives ------------------------------------------------------------------


def zip_bytes(entries):
    """A zip archive of (name, bytes) entries in order, deflated."""
    buffer = io.BytesIO()
    # Two entries of one name are made on purpose (a damaged archive).
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        warnings.simplefilter("ignore")
        for name, data in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buffer.getvalue()


def central_entries(data):
    """(name, central header offset, local header offset) of every entry."""
    end = data.rindex(b"PK\x05\x06")
    count, _, offset = struct.unpack_from("<HII", data, end + 10)
    out = []
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
        local = struct.unpack_from("<I", data, offset + 42)[0]
        out.append((data[offset + 46:offset + 46 + name_len].decode(), offset, local))
        offset += 46 + name_len + extra_len + comment_len
    return out


def patch_entry(data, name, field, value):
    """Sets a 32-bit field ("crc" or "size", the uncompressed size) of an
    entry in its local and central headers."""
    data = bytearray(data)
    central, local = {"crc": (16, 14), "size": (24, 22)}[field]
    for entry, c, l in central_entries(bytes(data)):
        if entry == name:
            struct.pack_into("<I", data, c + central, value)
            struct.pack_into("<I", data, l + local, value)
    return bytes(data)


def patch_flag(data, name, bits):
    """Sets bits of an entry's general-purpose flag in its local and central
    headers (bit 0: encrypted)."""
    data = bytearray(data)
    for entry, c, l in central_entries(bytes(data)):
        if entry == name:
            for at in (c + 8, l + 6):
                struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] | bits)
    return bytes(data)


def noise(size):
    """Bytes that deflate cannot shrink, the same on every run."""
    out = bytearray()
    state = 12345
    while len(out) < size:
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += (state >> 33).to_bytes(4, "little")
    return bytes(out[:size])


def overlapping(data, name, copies):
    """The archive with `copies` more directory records that point at the
    data of entry `name` under other names of the same length (pictures), as
    a zip bomb that packs one block of data under many names does."""
    end = data.rindex(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    records = bytearray(data[offset:offset + size])
    for entry, c, _ in central_entries(data):
        if entry == name:
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, c + 28)
            record = data[c:c + 46 + name_len + extra_len + comment_len]
    for i in range(copies):
        alias = ("models/b%%0%dd.png" % (len(name) - 12) % i).encode()
        assert len(alias) == len(name)
        records += record[:46] + alias + record[46 + len(name):]
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, count + copies, count + copies, len(records), offset)
    return data[:offset] + bytes(records) + bytes(tail)


def count_model(meshes, library, scene, double_sided):
    """Triangles of the geometries, and as the scene draws them."""
    tri = {m.id: m.triangle_count() for m in meshes}
    back = {m.id: sum(len(g[2]) // 3 for g in m.groups if g[1] == "glass") for m in meshes}
    lib = {n[0]: n for n in library}

    def drawn(node):
        _, _, _, instances, children = node
        total = 0
        for inst in instances:
            if inst[0] == "node":
                total += drawn(lib[inst[1]])
            else:
                total += tri[inst[1]] + (back[inst[1]] if double_sided and inst[2] else 0)
        return total + sum(drawn(c) for c in children)

    return sum(tri.values()), drawn(scene)


def write_test_archives(out_dir):
    os.makedirs(os.path.join(out_dir, "damaged"), exist_ok=True)
    meshes, materials, images, library, scene = house_model()
    new_dae = collada_text(meshes, materials, images, library, scene, "SketchUp Export 8.0.4811").encode()
    old_dae = collada_text(meshes, materials, images, library, scene, "SketchUp Export 6.4.120").encode()
    kml = kml_text().encode()
    pictures = [("models/" + path, data) for path, data in (images[k] for k in sorted(images))]
    # Names the texture pass passes over by their extension.
    extras = [("models/house/notes.Jpg", pictures[0][1]), ("models/house/photo.jpeg", pictures[0][1])]

    good = [("doc.kml", kml), ("models/house.dae", new_dae)] + pictures + extras
    archives = {
        "house.kmz": zip_bytes(good),
        "house-kml-first.kmz": zip_bytes([("doc.kml", kml), ("models/house.dae", new_dae)] + pictures),
        "house-old.kmz": zip_bytes([("doc.kml", kml), ("models/house.dae", old_dae)] + pictures),
        "house-no-kml.kmz": zip_bytes([("models/house.dae", new_dae)] + pictures),
        "one-entry.kmz": zip_bytes([("models/house.dae", new_dae)]),
        "bad-kml-text.kmz": zip_bytes([("doc.kml", kml[:len(kml) // 2]), ("models/house.dae", new_dae)] + pictures),
        # A COLLADA archive: a manifest naming the document, no KML.
        "house.zae": zip_bytes([("manifest.xml", b"<dae_root>./models/house.dae</dae_root>"),
                                ("models/house.dae", new_dae)] + pictures),
    }
    house = archives["house.kmz"]
    damaged = {
        "truncated.kmz": house[:len(house) * 3 // 5],
        "no-document.kmz": zip_bytes([("doc.kml", kml)] + pictures),
        "bad-kml-data.kmz": patch_entry(house, "doc.kml", "crc", 0x12345678),
        "size-too-large.kmz": patch_entry(house, "models/house.dae", "size", 0x7FFFFFF0),
        "size-too-small.kmz": patch_entry(house, "models/house.dae", "size", 100),
        "parent-name.kmz": zip_bytes(good + [("../escape.png", pictures[0][1])]),
        "parent-name-backslash.kmz": zip_bytes(good + [("models\\..\\..\\escape.png", pictures[0][1])]),
        "absolute-name.kmz": zip_bytes(good + [("/tmp/escape.png", pictures[0][1])]),
        "overlapping.kmz": overlapping(house, "models/house.dae", 8),
        # 16 MiB of zeros as the document: about 1,000 to 1, refused unread.
        "zeros-bomb.kmz": zip_bytes([("doc.kml", kml), ("models/house.dae", bytes(16 << 20))] + pictures),
        # The same run of zeros with incompressible bytes behind it: the
        # declared size is within bounds, the run is stopped while it unpacks.
        "bomb-backed-by-noise.kmz": zip_bytes([("doc.kml", kml),
                                               ("models/house.dae", bytes(16 << 20) + noise(120 << 10))]),
        "encrypted.kmz": patch_flag(house, "models/house.dae", 1),
        "same-name-twice.kmz": zip_bytes(good + [("doc.kml", kml)]),
    }
    for name, data in archives.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    for name, data in damaged.items():
        with open(os.path.join(out_dir, "damaged", name), "wb") as f:
            f.write(data)

    geometry_tris, drawn_single = count_model(meshes, library, scene, False)
    _, drawn_double = count_model(meshes, library, scene, True)
    lines = {
        "unit_meter": UNIT_METER,
        "materials": len(materials),
        "textures": len(images),
        "geometry_triangles": geometry_tris,
        "drawn_triangles": drawn_single,
        "drawn_triangles_double_sided": drawn_double,
        "windows": 8,
        "table_sets": 3,
        "chairs_per_table_set": 4,
        "location": "%r %r %r" % LOCATION,
        "start": " ".join(repr(START[k]) for k in ("latitude", "longitude", "altitude", "heading", "tilt", "range")),
        "pages": len(PAGES),
    }
    for i, p in enumerate(PAGES):
        lines["page%d" % i] = " ".join(repr(p[k]) for k in ("latitude", "longitude", "altitude", "heading", "tilt",
                                                            "range"))
    with open(os.path.join(out_dir, "house.manifest"), "w") as f:
        for k, v in lines.items():
            f.write("%s %s\n" % (k, v))


# ---- the large archive -----------------------------------------------------------


def write_large_archive(path, triangles):
    """About `triangles` triangles in grid meshes of 1,000 triangles, each
    placed by its own node, textured, with a KML start view."""
    gw, gh = 25, 20
    count = max(1, triangles // (2 * gw * gh))
    meshes = []
    for m in range(count):
        mesh = Mesh("mesh%d" % m, True)
        tris = mesh.triangles("tile")
        for y in range(gh + 1):
            for x in range(gw + 1):
                fx, fy = x * 4.0, y * 4.0
                mesh.vertex((fx, fy, 10.0 * math.sin(fx * 0.05 + m)), (0.0, -0.5 * math.cos(fx * 0.05 + m), 1.0),
                            (x / gw, y / gh))
        row = gw + 1
        for y in range(gh):
            for x in range(gw):
                i = y * row + x
                tris.extend(mesh.corner(v) for v in (i, i + 1, i + row, i + row, i + 1, i + row + 1))
        meshes.append(mesh)
    materials = {"tile": ("tile", None, None, False)}
    images = {"tile": ("large/tile.bmp", bmp(16, 16, tile))}
    nodes = [("part%d" % m, "Part %d" % m, [("translate", [(m % 40) * 110.0, (m // 40) * 90.0, 0])],
              [("geometry", "mesh%d" % m, ["tile"])], []) for m in range(count)]
    scene = ("model", "Model", [], [], nodes)
    dae = collada_text(meshes, materials, images, [], scene, "SketchUp Export 8.0.4811").encode()
    data = zip_bytes([("doc.kml", kml_text().encode()), ("models/large.dae", dae),
                      ("models/large/tile.bmp", images["tile"][1])])
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir", nargs="?")
    parser.add_argument("--large")
    parser.add_argument("--triangles", type=int, default=1000000)
    args = parser.parse_args()
    if args.large:
        write_large_archive(args.large, args.triangles)
    elif args.out_dir:
        write_test_archives(args.out_dir)
    else:
        parser.error("name an output folder or --large PATH")
    return 0


if __name__ == "__main__":
    sys.exit(main())
