#include "tools/writers/sgfs_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/animation/sg_3ds_animation_node.h"
#include "engine/animation/sg_3ds_animators.h"
#include "engine/core/sg_action.h"
#include "engine/core/sg_property.h"
#include "engine/core/sg_texture_property.h"
#include "engine/geometry/sg_tri_shape.h"
#include "tools/writers/effects_model.h"
#include "tools/writers/model_parts.h"
#include "tools/writers/sgf_bytes.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Triangles of the corners, three by three, each corner in the colour given.
SgRef<SgTriShape> Coloured(const char* name, const std::vector<SgVec3>& corners, const std::vector<SgRgba>& colours) {
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < corners.size(); ++i)
        indices.push_back(static_cast<uint16_t>(i));
    SgRef<SgTriShape> shape(new SgTriShape(static_cast<uint16_t>(corners.size()), corners.data(), nullptr,
                                           static_cast<uint16_t>(corners.size() / 3), indices.data(), nullptr,
                                           colours.data()));
    shape->AssignName(name);
    shape->ComputeNormals();
    return shape;
}

// Flat-shaded triangles with per-vertex colour, from corner lists.
SgRef<SgTriShape> Faces(const char* name, const std::vector<SgVec3>& corners, const SgRgba& colour) {
    std::vector<SgRgba> colours;
    for (const SgVec3& c : corners) {
        // A little shade by height makes the form readable without lights.
        const float shade = 0.75f + 0.25f * (c.z >= 0 ? 1.0f : 0.0f);
        colours.emplace_back(colour.r * shade, colour.g * shade, colour.b * shade, colour.a);
    }
    return Coloured(name, corners, colours);
}

// A static object's part under the scene's lights takes its colour from a material of its own:
// the lights it receives are scaled by the diffuse colour, and the emissive colour keeps the faces
// turned from every light out of black.
void GiveMaterial(SgTriShape* shape, const SgRgb& diffuse, const SgRgb& emissive) {
    SgRef<SgMaterialProperty> material(new SgMaterialProperty);
    material->ambient = SgRgb(0, 0, 0);
    material->diffuse = diffuse;
    material->specular = SgRgb(0, 0, 0);
    material->emissive = emissive;
    shape->AddRenderProperty(material.Get());
}

// Triangles without vertex colours, coloured by their material. Placing a static object bakes the
// vertex colours of its parts again from the level's preburned lights, which takes away the colour
// of the part, and the scene adds those to the light the part receives, washing it toward white.
SgRef<SgTriShape> Painted(const char* name, const std::vector<SgVec3>& corners, const SgRgb& diffuse,
                          const SgRgb& emissive) {
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < corners.size(); ++i)
        indices.push_back(static_cast<uint16_t>(i));
    SgRef<SgTriShape> shape(new SgTriShape(static_cast<uint16_t>(corners.size()), corners.data(), nullptr,
                                           static_cast<uint16_t>(corners.size() / 3), indices.data(), nullptr,
                                           nullptr));
    shape->AssignName(name);
    shape->ComputeNormals();
    GiveMaterial(shape.Get(), diffuse, emissive);
    return shape;
}

void Quad(std::vector<SgVec3>& out, SgVec3 a, SgVec3 b, SgVec3 c, SgVec3 d) {
    out.insert(out.end(), {a, b, c, a, c, d});
}

// An axis box from (x0, y0, z0) to (x1, y1, z1), faces outward.
std::vector<SgVec3> Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<SgVec3> v;
    Quad(v, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    Quad(v, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0});
    Quad(v, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    Quad(v, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
    Quad(v, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    Quad(v, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});
    return v;
}

// A double pyramid along x, length l, thickness w, centred at height h.
std::vector<SgVec3> Diamond(float l, float w, float h) {
    const SgVec3 front(l / 2, 0, h), back(-l / 2, 0, h);
    const SgVec3 ring[4] = {{0, w, h}, {0, 0, h + w}, {0, -w, h}, {0, 0, h - w}};
    std::vector<SgVec3> v;
    for (int i = 0; i < 4; ++i) {
        const SgVec3& a = ring[i];
        const SgVec3& b = ring[(i + 1) % 4];
        v.insert(v.end(), {front, b, a, back, a, b});
    }
    return v;
}

// Corners drawn along +x turned to point along -y, the axis placement points where an object
// faces: a missile flies point first.
std::vector<SgVec3> Ahead(std::vector<SgVec3> corners) {
    for (SgVec3& c : corners)
        c = SgVec3(c.y, -c.x, c.z);
    return corners;
}

std::vector<SgVec3> Disc(float r, float z, int sides) {
    std::vector<SgVec3> v;
    for (int i = 0; i < sides; ++i) {
        const double a = kTwoPi * i / sides, b = kTwoPi * (i + 1) / sides;
        v.insert(v.end(), {SgVec3(0, 0, z), SgVec3(float(r * std::cos(a)), float(r * std::sin(a)), z),
                           SgVec3(float(r * std::cos(b)), float(r * std::sin(b)), z)});
    }
    return v;
}

SgRef<SgNode> Model(const char* name, std::initializer_list<SgRef<SgTriShape>> parts) {
    SgRef<SgNode> root = Named(new SgNode, name);
    for (const SgRef<SgTriShape>& p : parts)
        root->InsertChild(p.Get(), false);
    root->UpdateAllStates();
    return root;
}

// The corners and each triangle again with its winding turned: a part seen from either side
// whichever way its faces were wound.
std::vector<SgVec3> TwoSided(std::vector<SgVec3> corners) {
    const size_t n = corners.size();
    for (size_t i = 0; i + 2 < n; i += 3)
        corners.insert(corners.end(), {corners[i], corners[i + 2], corners[i + 1]});
    return corners;
}

// Spell figures glow in their own colours: the vertex colours unlit, whatever the figure's own
// properties say (lit, a vertex colour adds to the light and the figure washes toward white). A
// translucent part blends over what lies behind it and leaves the depth to what lies there. Each
// face is shaded by its slant to a fixed light, so that the form reads without the scene's lights.
SgRef<SgTriShape> Glowing(const char* name, const std::vector<SgVec3>& parts, const SgRgba& colour) {
    const std::vector<SgVec3> corners = TwoSided(parts);
    const SgVec3 light(0.4f, -0.3f, 0.87f);  // from above and aside, of length about 1
    std::vector<SgRgba> colours;
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        const SgVec3 n = (corners[i + 1] - corners[i]).Cross(corners[i + 2] - corners[i]);
        const float slant = n.Length() > 0 ? std::fabs(n.Dot(light)) / n.Length() : 1.0f;
        const float shade = 0.6f + 0.4f * slant;
        colours.insert(colours.end(), 3, SgRgba(colour.r * shade, colour.g * shade, colour.b * shade, colour.a));
    }
    SgRef<SgTriShape> shape = Coloured(name, corners, colours);
    SgRef<SgVertexColorProperty> own(new SgVertexColorProperty);
    own->mode = 1;
    shape->AddRenderProperty(own.Get());
    if (colour.a < 1) {
        SgRef<SgAlphaProperty> blend(new SgAlphaProperty);
        blend->blendOn = 1;
        blend->sourceBlend = 6;       // source alpha
        blend->destinationBlend = 7;  // inverse source alpha
        shape->AddRenderProperty(blend.Get());
        SgRef<SgZBufferProperty> depth(new SgZBufferProperty);
        depth->depthTest = 1;
        shape->AddRenderProperty(depth.Get());
    }
    return shape;
}

// A model whose "Spell" node holds the parts; the stand beside it is not part of the figure.
SgRef<SgNode> SpellModel(const char* name, std::initializer_list<SgRef<SgTriShape>> parts) {
    SgRef<SgNode> root = Named(new SgNode, name);
    SgRef<SgNode> spell = Named(new SgNode, "Spell");
    for (const SgRef<SgTriShape>& p : parts)
        spell->InsertChild(p.Get(), false);
    root->InsertChild(spell.Get(), false);
    root->InsertChild(Faces("Stand", Disc(6, 0, 6), SgRgba(0.3f, 0.3f, 0.3f, 1)).Get(), false);
    root->UpdateAllStates();
    return root;
}

// Corners moved by an offset.
std::vector<SgVec3> Moved(std::vector<SgVec3> corners, SgVec3 by) {
    for (SgVec3& c : corners)
        c = c + by;
    return corners;
}

// A double pyramid standing upright: its foot at height h, its tip l above, thickness w.
std::vector<SgVec3> Spire(float l, float w, float h) {
    std::vector<SgVec3> v = Diamond(l, w, 0);
    for (SgVec3& c : v)
        c = SgVec3(c.z, c.y, c.x + l / 2 + h);
    return v;
}

// Three double pyramids across one another, each l long: a burst centred at height h.
std::vector<SgVec3> Star(float l, float h) {
    std::vector<SgVec3> v = Diamond(l, l / 4, h);
    for (const SgVec3& c : Diamond(l, l / 4, 0))
        v.push_back(SgVec3(c.y, c.x, c.z + h));
    for (const SgVec3& c : Diamond(l, l / 4, 0))
        v.push_back(SgVec3(c.z, c.y, c.x + h));
    return v;
}

// A ball of radius r centred at height h, eight faces round and four rings up.
std::vector<SgVec3> Ball(float r, float h) {
    constexpr int kAround = 8, kUp = 4;
    auto at = [&](int i, int j) {
        const double up = kTwoPi / 2 * j / kUp - kTwoPi / 4, round = kTwoPi * i / kAround;
        return SgVec3(float(r * std::cos(up) * std::cos(round)), float(r * std::cos(up) * std::sin(round)),
                      float(h + r * std::sin(up)));
    };
    std::vector<SgVec3> v;
    for (int j = 0; j < kUp; ++j)
        for (int i = 0; i < kAround; ++i) {
            const SgVec3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (j > 0)
                v.insert(v.end(), {a, b, c});
            if (j < kUp - 1)
                v.insert(v.end(), {a, c, d});
        }
    return v;
}

// Two triangles across each other, flat at height z: a rune's sign.
std::vector<SgVec3> Hexagram(float r, float z) {
    std::vector<SgVec3> v;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
            const double a = kTwoPi * (i + 0.5 * k) / 3;
            v.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), z);
        }
    return v;
}

// An overlay's file: its "Spell" part under a node of the model's name, the file's only top-level
// object (a template's first one must be a node).
std::vector<uint8_t> OverlayBytes(const char* name, SgRef<SgNode> spell) {
    SgRef<SgNode> root = Named(new SgNode, name);
    root->InsertChild(spell.Get(), false);
    root->UpdateAllStates();
    return SgfBytesOf(root.Get());
}

SgRef<Sg3dsAnimationNode> Keyed(const char* name, SgVec3 at, int rotationKeys) {
    SgRef<Sg3dsAnimationNode> node = Named(new Sg3dsAnimationNode, name);
    node->timeMode = SgAnimationTiming::kTimeApplication;
    node->cycleType = SgAnimationTiming::kCycleLoop;
    OwnedKeys<SgPositionKey> place{new SgPositionKeyLinear(0, at)};
    node->SetPositionKeys(place.Data(), place.Count(), true);
    if (rotationKeys >= 2) {
        OwnedKeys<SgRotationKey> turn{new SgRotationKeyPlain(0, 0, {0, 0, 1}), new SgRotationKeyPlain(1, 0.6f, {0, 0, 1}),
                                      new SgRotationKeyPlain(2, 0, {0, 0, 1})};
        node->SetRotationKeys(turn.Data(), turn.Count(), true);
    }
    node->localTranslation = at;
    return node;
}

std::string Entry(int n, const char* file, const char* extra) {
    char text[256];
    std::snprintf(text, sizeof text, "[sgf%02d]\nfilename=%s\n%s", n, file, extra);
    return text;
}

// Triangles of the corners, one texture coordinate each, showing a picture beside the model.
SgRef<SgTriShape> TexturedShape(const char* name, const std::vector<SgVec3>& corners, const std::vector<SgVec3>& uv,
                                const char* file) {
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < corners.size(); ++i)
        indices.push_back(static_cast<uint16_t>(i));
    SgRef<SgTriShape> shape(new SgTriShape(static_cast<uint16_t>(corners.size()), corners.data(), nullptr,
                                           static_cast<uint16_t>(corners.size() / 3), indices.data(), uv.data(),
                                           nullptr));
    shape->AssignName(name);
    shape->ComputeNormals();
    shape->AddRenderProperty(FileTexture(file).Get());
    return shape;
}

// Triangles textured from a picture beside the model, mapped across the corners' box (u along x and
// y, v along z, or along y for a flat part), without vertex colours: the fixture colours of the
// shrines and earthnodes tint the picture instead of washing a plain shape white.
SgRef<SgTriShape> TexturedFaces(const char* name, const std::vector<SgVec3>& corners, const char* file) {
    SgVec3 low = corners.front(), high = corners.front();
    for (const SgVec3& c : corners) {
        low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
        high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
    }
    auto span = [](float a, float b) { return b > a ? b - a : 1.0f; };
    const bool flat = high.z - low.z < 2;
    std::vector<SgVec3> uv;
    for (const SgVec3& c : corners) {
        const float u = ((c.x - low.x) / span(low.x, high.x) + (c.y - low.y) / span(low.y, high.y)) * 0.5f;
        const float v = flat ? (c.y - low.y) / span(low.y, high.y) : (high.z - c.z) / span(low.z, high.z);
        uv.emplace_back(flat ? (c.x - low.x) / span(low.x, high.x) : u, v, 0.0f);
    }
    return TexturedShape(name, corners, uv, file);
}

// A crate's boards: every face of the box shows the whole picture.
SgRef<SgTriShape> BoardedBox(const char* name, float half, float height, const char* file) {
    const std::vector<SgVec3> corners = Box(-half, -half, 0, half, half, height);
    // Box gives each face as the triangles a b c and a c d of its corners a, b, c, d.
    const SgVec3 faceUv[6] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    std::vector<SgVec3> uv;
    for (size_t i = 0; i < corners.size(); ++i)
        uv.push_back(faceUv[i % 6]);
    return TexturedShape(name, corners, uv, file);
}

// The parts' corners put together.
std::vector<SgVec3> Joined(std::initializer_list<std::vector<SgVec3>> parts) {
    std::vector<SgVec3> all;
    for (const std::vector<SgVec3>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The spell figures, each in the size and element of the spells that show it (spell.dat's width,
// tall and element). A spell object's figure stands at the middle of its height, so flyers,
// bursts, runes, wards and clouds are centred on the origin (a rune of tall 8 lies 4 below it);
// a summoned object's figure stands at its foot. Flyers point along the way they fly; bursts and
// clouds are translucent.
SgRef<SgNode> MissileModel() {  // mana, 16 across
    return SpellModel("missile", {Glowing("Missile", Ahead(Diamond(20, 4, 0)), SgRgba(0.3f, 0.45f, 1, 1)),
                                  Glowing("Glow", Ahead(Diamond(26, 7, 0)), SgRgba(0.45f, 0.6f, 1, 0.35f))});
}
SgRef<SgNode> SparkModel() {
    return SpellModel("spark", {Glowing("Spark", Star(16, 0), SgRgba(0.45f, 0.65f, 1, 0.6f))});
}
SgRef<SgNode> FireballModel() {  // fire, 32 across
    return SpellModel("fireball", {Glowing("Core", Ball(9, 0), SgRgba(1, 0.55f, 0.1f, 1)),
                                   Glowing("Flame", Ball(15, 0), SgRgba(1, 0.35f, 0.05f, 0.4f))});
}
SgRef<SgNode> FireburstModel() {
    return SpellModel("fireburst", {Glowing("Burst", Star(36, 0), SgRgba(1, 0.45f, 0.1f, 0.55f)),
                                    Glowing("Heart", Ball(8, 0), SgRgba(1, 0.75f, 0.2f, 0.7f))});
}
SgRef<SgNode> ShardModel() {  // stone, 12 across
    return SpellModel("shard", {Glowing("Shard", Ahead(Diamond(14, 5, 0)), SgRgba(0.6f, 0.5f, 0.4f, 1))});
}
SgRef<SgNode> DustModel() {
    return SpellModel("dust", {Glowing("Dust", Star(20, 0), SgRgba(0.6f, 0.5f, 0.35f, 0.5f))});
}
SgRef<SgNode> PelletModel() {  // void or stone, 6 to 8 across
    return SpellModel("pellet", {Glowing("Pellet", Ahead(Diamond(8, 3, 0)), SgRgba(0.45f, 0.65f, 0.25f, 1))});
}
SgRef<SgNode> FireboltModel() {  // fire, 24 across
    return SpellModel("firebolt", {Glowing("Bolt", Ahead(Diamond(24, 4, 0)), SgRgba(1, 0.5f, 0.1f, 1)),
                                   Glowing("Glow", Ahead(Diamond(30, 8, 0)), SgRgba(1, 0.65f, 0.2f, 0.35f))});
}
SgRef<SgNode> SparksModel() {
    return SpellModel("sparks", {Glowing("Sparks", Star(12, 0), SgRgba(1, 0.8f, 0.25f, 0.6f))});
}
SgRef<SgNode> FlameTipModel() {
    return SpellModel("flametip", {Glowing("Tip", Ahead(Diamond(16, 6, 0)), SgRgba(1, 0.7f, 0.15f, 1))});
}
SgRef<SgNode> ShockModel() {  // concussion, 8 to 16 across: the shock and the piercing ray
    return SpellModel("shock", {Glowing("Bolt", Ahead(Diamond(16, 3, 0)), SgRgba(0.5f, 0.65f, 1, 1)),
                                Glowing("Glow", Ahead(Diamond(20, 6, 0)), SgRgba(0.6f, 0.75f, 1, 0.35f))});
}
SgRef<SgNode> FrostModel() {  // ice, 24 across
    return SpellModel("frost", {Glowing("Frost", Star(24, 0), SgRgba(0.55f, 0.8f, 1, 0.55f)),
                                Glowing("Core", Ahead(Diamond(12, 4, 0)), SgRgba(0.45f, 0.7f, 1, 1))});
}
SgRef<SgNode> OrbModel() {
    return SpellModel("orb", {Glowing("Orb", Ahead(Diamond(10, 5, 0)), SgRgba(0.4f, 0.7f, 1, 1))});
}
SgRef<SgNode> WispModel() {  // light, 20 across, floating
    return SpellModel("wisp", {Glowing("Wisp", Ball(5, 14), SgRgba(1, 0.8f, 0.3f, 1)),
                               Glowing("Halo", Ball(10, 14), SgRgba(1, 0.85f, 0.45f, 0.35f))});
}
SgRef<SgNode> StandingStoneModel() {  // stone, 24 across, 48 tall
    return SpellModel("stone", {Glowing("Stone", Box(-10, -7, 0, 10, 7, 38), SgRgba(0.5f, 0.5f, 0.55f, 1)),
                                Glowing("Cap", Spire(12, 9, 36), SgRgba(0.42f, 0.42f, 0.48f, 1))});
}
SgRef<SgNode> FireRuneModel() {  // fire, 32 across, 8 tall: a seal on the floor and its sign
    return SpellModel("firerune", {Glowing("Seal", Disc(16, -2, 16), SgRgba(0.7f, 0.12f, 0.05f, 1)),
                                   Glowing("Sign", Hexagram(13, -1), SgRgba(1, 0.6f, 0.1f, 1))});
}
SgRef<SgNode> IceWardModel() {  // ice, 32 across, 48 tall: crystals standing on the floor
    const std::vector<SgVec3> flank = Spire(34, 5, -24);
    const std::vector<SgVec3> flanks = Joined({Moved(flank, {-10, 0, 0}), Moved(flank, {10, 0, 0})});
    return SpellModel("iceward", {Glowing("Ward", Spire(48, 6, -24), SgRgba(0.5f, 0.75f, 1, 1)),
                                  Glowing("Flanks", flanks, SgRgba(0.4f, 0.65f, 0.95f, 1))});
}
SgRef<SgNode> PoisonCloudModel() {  // void, 48 across, 40 tall, translucent
    return SpellModel("cloud", {Glowing("Heart", Ball(9, 0), SgRgba(0.25f, 0.5f, 0.12f, 0.6f)),
                                Glowing("Cloud",
                                        Joined({Ball(14, 0), Moved(Ball(11, -4), {-14, 4, 0}),
                                                Moved(Ball(11, -4), {14, -4, 0}), Moved(Ball(10, 6), {0, 12, 0}),
                                                Moved(Ball(10, 6), {0, -12, 0})}),
                                        SgRgba(0.35f, 0.7f, 0.2f, 0.4f))});
}
SgRef<SgNode> RuneModel() {
    return SpellModel("rune", {Glowing("Rune", Disc(14, 1, 8), SgRgba(0.9f, 0.2f, 0.9f, 1))});
}

// Each spell model file and the template numbers that show it (0 ends the list).
struct SpellFigureFile {
    const char* file;
    SgRef<SgNode> (*build)();
    int templates[4];
};
constexpr SpellFigureFile kSpellFigures[] = {
    {"rune.sgf", RuneModel, {7}},           {"missile.sgf", MissileModel, {30}},
    {"spark.sgf", SparkModel, {31}},        {"fireball.sgf", FireballModel, {32}},
    {"fireburst.sgf", FireburstModel, {33, 41, 81}},
    {"shard.sgf", ShardModel, {34}},        {"dust.sgf", DustModel, {35}},
    {"pellet.sgf", PelletModel, {36}},      {"firebolt.sgf", FireboltModel, {40}},
    {"sparks.sgf", SparksModel, {42}},      {"flametip.sgf", FlameTipModel, {43}},
    {"shock.sgf", ShockModel, {44}},        {"frost.sgf", FrostModel, {45}},
    {"orb.sgf", OrbModel, {64}},            {"wisp.sgf", WispModel, {70}},
    {"stone.sgf", StandingStoneModel, {71}}, {"firerune.sgf", FireRuneModel, {80}},
    {"iceward.sgf", IceWardModel, {82}},    {"cloud.sgf", PoisonCloudModel, {83}},
};

}  // namespace

SgRef<SgNode> BuildSampleBiped() {
    SgRef<SgNode> root = Named(new SgNode, "biped");
    SgRef<Sg3dsAnimationNode> hips = Keyed("Bip01", {0, 0, 40}, 2);
    root->InsertChild(hips.Get(), false);
    // A bone with its own leftover mesh and dummies; a placement-only keyed node "Bip01 Spine" holds
// the spine, which takes its place and name.
    hips->InsertChild(Faces("Bip01 Mesh", Box(-4, -4, -4, 4, 4, 4), SgRgba(1, 0, 1, 1)).Get(), false);
    hips->InsertChild(Named(new SgNode, "Dummy Hips").Get(), false);
    SgRef<Sg3dsAnimationNode> holder = Keyed("Bip01 Spine", {0, 0, 4}, 0);
    hips->InsertChild(holder.Get(), false);
    SgRef<Sg3dsAnimationNode> spine = Keyed("Bip01 Spine1", {0, 0, 2}, 2);
    holder->InsertChild(spine.Get(), false);
    spine->InsertChild(Faces("hTorso", Box(-10, -6, 0, 10, 6, 40), SgRgba(0.2f, 0.5f, 0.9f, 1)).Get(), false);
    spine->InsertChild(Faces("mTorso", Box(-10, -6, 0, 10, 6, 40), SgRgba(0.2f, 0.4f, 0.8f, 1)).Get(), false);
    spine->InsertChild(Faces("lTorso", Box(-9, -5, 0, 9, 5, 40), SgRgba(0.2f, 0.3f, 0.7f, 1)).Get(), false);
    spine->InsertChild(Named(new SgNode, "Dummy Spine").Get(), false);
    SgRef<Sg3dsAnimationNode> head = Keyed("Bip01 Head", {0, 0, 44}, 0);
    spine->InsertChild(head.Get(), false);
    head->InsertChild(Faces("hHead", Diamond(16, 8, 8), SgRgba(0.9f, 0.75f, 0.6f, 1)).Get(), false);
    head->InsertChild(Faces("lHead", Box(-6, -6, 0, 6, 6, 14), SgRgba(0.9f, 0.75f, 0.6f, 1)).Get(), false);
    // Keyed nodes without keys or children go.
    spine->InsertChild(Named(new Sg3dsAnimationNode, "Bip01 Ext01").Get(), false);
    // Legs: plain shapes under the hips.
    hips->InsertChild(Faces("Thighs", Box(-8, -5, -40, 8, 5, 0), SgRgba(0.3f, 0.3f, 0.35f, 1)).Get(), false);
    root->UpdateAllStates();
    return root;
}

SgRef<SgNode> BuildSkyDome() {
    // A sphere seen from inside, blue above fading to haze at the horizon and to a dusky ground
    // below it (seen only from above the world). It hangs round the viewer, so its radius in
    // engine units must keep it short of the cameras' far planes and of their fog, which takes the
    // last fifth: 20 stays clear of it for the eye camera (far 64) and the third-person one (30).
    constexpr int kAround = 16, kUp = 6, kDown = 3;
    constexpr float kRadius = 20;
    std::vector<SgVec3> points;
    std::vector<SgRgba> colours;
    for (int j = -kDown; j <= kUp; ++j)
        for (int i = 0; i < kAround; ++i) {
            const double up = (kTwoPi / 4) * j / (j < 0 ? kDown : kUp), round = kTwoPi * i / kAround;
            points.emplace_back(float(kRadius * std::cos(up) * std::cos(round)),
                                float(kRadius * std::cos(up) * std::sin(round)), float(kRadius * std::sin(up)));
            if (j >= 0) {
                const float t = float(j) / kUp;
                colours.emplace_back(0.75f - 0.5f * t, 0.8f - 0.4f * t, 0.95f, 1.0f);
            } else {
                const float t = float(-j) / kDown;
                colours.emplace_back(0.75f - 0.5f * t, 0.8f - 0.58f * t, 0.95f - 0.77f * t, 1.0f);
            }
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kDown + kUp; ++j)
        for (int i = 0; i < kAround; ++i) {
            const uint16_t a = uint16_t(j * kAround + i), b = uint16_t(j * kAround + (i + 1) % kAround);
            const uint16_t c = uint16_t(a + kAround), d = uint16_t(b + kAround);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    SgRef<SgTriShape> dome(new SgTriShape(uint16_t(points.size()), points.data(), nullptr,
                                          uint16_t(indices.size() / 3), indices.data(), nullptr, colours.data()));
    dome->AssignName("Dome");
    dome->ComputeNormals();
    SgRef<SgNode> root = Named(new SgNode, "sky dome");
    root->InsertChild(dome.Get(), false);
    root->UpdateAllStates();
    return root;
}

std::vector<SgfsModelFile> SgfsModelFiles() {
    std::vector<SgfsModelFile> files;
    auto add = [&](const char* name, SgRef<SgNode> model) { files.push_back({name, SgfBytesOf(model.Get())}); };
    SgRef<SgTriShape> boards = BoardedBox("Box", 16, 32, kCrateTexture);
    GiveMaterial(boards.Get(), SgRgb(0.8f, 0.8f, 0.8f), SgRgb(0.55f, 0.55f, 0.55f));
    add("crate.sgf", Model("crate", {boards}));
    add("lamp.sgf", Model("lamp", {Painted("Post", Box(-2, -2, 0, 2, 2, 60), SgRgb(0.45f, 0.45f, 0.45f),
                                            SgRgb(0.2f, 0.2f, 0.2f)),
                                    Painted("Light", Diamond(10, 6, 64), SgRgb(0.4f, 0.33f, 0.08f),
                                            SgRgb(0.7f, 0.55f, 0.15f))}));
    // The lever stands a step below one of the keep's lamps: a dark base, so that the lamp just
    // above does not burn its top to white.
    add("lever.sgf", Model("lever", {Painted("Base", Box(-8, -8, 0, 8, 8, 6), SgRgb(0.14f, 0.14f, 0.16f),
                                              SgRgb(0.16f, 0.16f, 0.18f)),
                                      Painted("Handle", Box(-1, -1, 6, 1, 1, 30), SgRgb(0.6f, 0.06f, 0.06f),
                                              SgRgb(0.3f, 0.03f, 0.03f))}));
    for (const SpellFigureFile& f : kSpellFigures)
        add(f.file, f.build());
    add("biped.sgf", BuildSampleBiped());
    files.push_back({"aura.sgf", OverlayBytes("aura", BuildAuraEffect())});
    files.push_back({"flare.sgf", OverlayBytes("flare", BuildFlareEffect())});
    return files;
}

std::string SgfsDefinitionText() {
    // The template numbers the sample's level objects (10, 12, 14), spells (7, 30 to 45, 64, 70,
    // 71, 80 to 83) and overlays (60, 61) name. Two-digit numbers only: a missing sgf10 would
    // otherwise read the section sgf100 (sections match by prefix).
    std::string text = "[sgfdefs]\nnumsgfs=83\n";
    text += Entry(10, "crate.sgf", "lighting=Lit\nlight_offset=10\n");
    text += Entry(12, "lamp.sgf", "lighting=Material\n");
    text += Entry(14, "lever.sgf", "");
    // Folding strips the bone nodes' shapes that the levels of detail choose among: the biped is
    // listed folded, and whole with its levels of detail.
    text += Entry(20, "biped.sgf", "type=Biped\nfigure_animation=Loop\nframes=60\noptimize=1\nlod=1\n");
    text += Entry(21, "biped.sgf", "type=Biped\nfigure_animation=Loop\nframes=60\nlod=1\n");
    for (const SpellFigureFile& f : kSpellFigures)
        for (int n : f.templates)
            if (n)
                text += Entry(n, f.file, "");
    text += Entry(60, "aura.sgf", "type=Animation\nfigure_animation=Loop\nframes=60\n");
    // Both loop: the game plays an overlay on the figure's running overlay clock, and a clamped one
    // stands still at its end once that clock has passed it.
    text += Entry(61, "flare.sgf", "type=Animation\nfigure_animation=Loop\nframes=60\n");
    return text;
}

namespace {

// Light rippling on the pool's bed: a square of the water frames lying in the water, under the
// feet of a player standing in it and above the bed. The fixture is listed flipped, so its
// placement keeps the model's own turn: the model is made as the scene sees it, heights growing
// downward, and faces up there. At the fixture's scale of 150 it is 144 across, in a pool of 192,
// and lies 36 under the surface, 4 over the bed.
SgRef<SgNode> WaterModel(SgTextureProperty* ripples) {
    const SgVec3 v[4] = {{-48, -48, 24}, {-48, 48, 24}, {48, -48, 24}, {48, 48, 24}};
    const SgVec3 uv[4] = {{0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const SgRgba c = {1, 1, 1, 1};
    const SgRgba colours[4] = {c, c, c, c};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    SgRef<SgTriShape> surface(new SgTriShape(4, v, nullptr, 2, indices, uv, colours));
    surface->AssignName("Surface");
    surface->ComputeNormals();
    surface->AddRenderProperty(ripples);
    return Model("water", {surface});
}

// The ripples run through the square's pictures: its own, then the frames the game adds from
// water\ (water00 to water03). A loop shows every picture but the last, each for a quarter of
// the pass: the last frame is the first picture again, the end of a whole wave.
SgRef<SgFlipTextures> RippleFlip(SgTextureProperty* ripples) {
    SgRef<SgFlipTextures> flip(new SgFlipTextures);
    flip->target = SgRef<SgTextureProperty>(ripples);
    flip->mode = SgFlipTextures::kLoop;
    flip->duration = kRipplePassSeconds;
    return flip;
}

// Grid models are made at their percent scale x 0.01, so 100 % is the engine's own unit (100 game
// units): the parts, drawn in game units, hang under a node that scales them down.
SgRef<SgNode> InEngineUnits(SgRef<SgNode> model) {
    SgRef<SgNode> root = Named(new SgNode, model->GetName());
    model->AssignName("Parts");
    model->localScale = 0.01f;
    root->InsertChild(model.Get(), false);
    root->UpdateAllStates();
    return root;
}

}  // namespace

std::vector<SgfsModelFile> LevelFixtureModelFiles() {
    std::vector<SgfsModelFile> files;
    auto add = [&](const char* name, SgRef<SgNode> model) {
        files.push_back({name, SgfBytesOf(InEngineUnits(model).Get())});
    };
    // A pillar with a crystal on top, and a well with a spark over it: the shrine and earthblood
    // colours tint their pictures.
    add("shrine.sgf", Model("shrine", {TexturedFaces("Pillar", Box(-10, -10, 0, 10, 10, 48), kLevelShrineTexture),
                                       TexturedFaces("Crystal", Diamond(24, 10, 64), kLevelShrineTexture)}));
    add("earthnode.sgf", Model("earthnode", {TexturedFaces("Well", Disc(24, 1, 8), kLevelEarthnodeTexture),
                                             TexturedFaces("Spark", Diamond(12, 6, 20), kLevelEarthnodeTexture)}));
    SgRef<SgTextureProperty> ripples = FileTexture(kLevelWaterTexture);
    SgRef<SgFlipTextures> flip = RippleFlip(ripples.Get());
    files.push_back({"water.sgf", SgfBytesOf({InEngineUnits(WaterModel(ripples.Get())).Get(), flip.Get()})});
    return files;
}

std::string LevelSgfsDefinitionText() {
    // Models 401 (shrine), 402 (earthnode), 403 (water turning through its frames, flipped: made
    // the way up the scene has it). The earthnode records name fixtures 1 to 3, the shrine records
    // 10 to 12; 0 is the pool; 4 names no model and 5 stands at x = 0, so neither is placed; 6 to 9
    // have no section.
    std::string text = "[sgfdefs]\nnumsgfs=3\nnumfixtures=13\n";
    text += "[sgf401]\nfilename=shrine.sgf\nscale=100\n";
    text += "[sgf402]\nfilename=earthnode.sgf\nscale=80\n";
    text += "[sgf403]\nfilename=water.sgf\nscale=150\nflip=1\nframes=4\n";
    auto fixture = [&](int i, int sgf, int x, int y, int z, const char* extra) {
        char b[200];
        std::snprintf(b, sizeof b, "[fixture%02d]\nsgf=%d\nx=%d\ny=%d\nz=%d\n%s", i, sgf, x, y, z, extra);
        text += b;
    };
    fixture(0, 403, 864, 1504, 0, "timer_rate=50\n");
    for (int k = 0; k < 3; ++k)
        fixture(1 + k, 402, (13 + k) * 64 + 32, 17 * 64 + 32, 0, k == 0 ? "light=300\n" : "");
    fixture(4, 0, 1000, 1000, 0, "");
    fixture(5, 401, 0, 1000, 0, "");
    for (int k = 0; k < 3; ++k)
        fixture(10 + k, 401, (23 + k) * 64 + 32, 17 * 64 + 32, 77, k == 0 ? "light=400\n" : "");
    return text;
}
