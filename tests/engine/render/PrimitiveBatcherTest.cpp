// Primitive batchers on the null device: the vertex format and buffers made by init, the index
// patterns, vertex writing with cycling colours, cutting the stream into queue items at flushes
// and at the batchers' capacities, and the frame's end.
#include "RendererSupport.h"

#include "engine/core/Crc32.h"
#include "engine/render/PrimitiveBatcher.h"

#include <cstring>
#include <vector>

namespace {

using Vec3 = kj::Vector3<float>;
using Vec4 = kj::Vector4<float>;

// A vertex buffer in memory that records its maps and unmaps.
class RecordingVertexBuffer final : public kj::VertexBufferBase {
public:
    // The 0xcd fill lets a test tell vertices that were written from those that were not.
    explicit RecordingVertexBuffer(int32_t size_) : VertexBufferBase(size_, 3), bytes(size_t(size_), 0xcd) {}
    // Returns the start of the memory whatever range is asked for. The batcher maps 44 bytes, a
    // single vertex, and then writes all the following ones through the same pointer, so the whole
    // array must stay valid.
    void* map(int32_t offset, int32_t size_) override
    {
        calls.push_back({true, offset, size_});
        return bytes.data();
    }
    void unmap(int32_t offset, int32_t size_) override { calls.push_back({false, offset, size_}); }

    // Compares by value, so a test can check the whole sequence of calls, including their order,
    // in one expectation.
    struct Call {
        bool map;
        int32_t offset, size;
        bool operator==(const Call&) const = default;
    };
    std::vector<uint8_t> bytes;
    std::vector<Call> calls;
};

// Brings up the renderer on a null device and two batchers that share one target. Tests drive the
// batchers through begin() and addVertices(), then read the vertices from a recording buffer and
// the submitted items from the queue.
class Batchers : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be in place before initialize(), which creates the device. initialize()
        // returns null when it succeeds.
        RendererD3D11::setDeviceFactory(&kjtest::makeNullDevice);
        ASSERT_EQ(RendererD3D11::initialize({16, 16}, 0, 1), nullptr);
        // The target is given addresses, so a later change of tint reaches items submitted after
        // it. Both members are declared before target and therefore outlive it.
        target = kj::makeShared<RenderQueueTarget>(&queue, &tint);
        quads.init(target);
        lines.init(target);
    }
    void TearDown() override
    {
        // The batchers and the target go first because their buffers came from the renderer's
        // device, which is released last.
        quads.release();
        lines.release();
        target = nullptr;
        RendererD3D11::release();
    }

    // Gives the batcher a recording vertex buffer (the geometry keeps drawing from the old one).
    RecordingVertexBuffer& record(PrimitiveBatcher& batcher)
    {
        // 44 bytes is the vertex stride, so quads get 1024 * 44 = 45056 bytes. Call this before
        // begin(), which maps whatever buffer the batcher holds at that moment.
        auto buffer = kj::makeShared<RecordingVertexBuffer>(batcher.getMaxVertices() * 44);
        // The batcher shares ownership from the next line on, so the reference stays good until
        // the batcher is released or given another buffer.
        RecordingVertexBuffer& held = *buffer;
        batcher.vertexBuffer = buffer;
        return held;
    }

    // Starts a run with a state, as the hub does: flush on a change, map on first use.
    void begin(PrimitiveBatcher& batcher, kj::RenderEffect* effect)
    {
        RenderQueueDrawState state;
        state.effect = effect;
        // The flush has to come before the new state is stored, since pending vertices are
        // submitted with the state held at that time. An idle batcher has nothing pending, and
        // flushing it would queue an empty item.
        if (!batcher.idle && !(state == batcher.drawState))
            batcher.flush();
        // Set after the flush, because flush() leaves the batcher idle.
        batcher.idle = false;
        batcher.drawState = state;
        batcher.map();
    }

    // Vertex i sits at (i, 2i, 1) with i as its first texture coordinate, so a vertex read back
    // from the buffer tells which one of its call it was. No normals are passed, and an empty
    // colour list is passed with a count of 0.
    void addQuads(int32_t vertexCount, const std::vector<uint32_t>& colours)
    {
        std::vector<Vec3> positions(static_cast<size_t>(vertexCount));
        std::vector<Vec4> uvs(static_cast<size_t>(vertexCount));
        for (int32_t i = 0; i < vertexCount; ++i) {
            positions[size_t(i)] = {float(i), float(2 * i), 1.0f};
            uvs[size_t(i)] = {float(i), 0.5f, 0.25f, 1.0f};
        }
        quads.addVertices(positions.data(), vertexCount, nullptr, 0, uvs.data(), vertexCount, colours.data(),
                          int32_t(colours.size()));
    }

    // The i-th item in the queue's order. That array holds indices into items, so it has to be
    // looked up first.
    const RenderQueueItem& item(int32_t i) { return queue.items[queue.order[i]]; }

    RenderQueue queue;
    uint32_t tint = 0xFFFFFFFFu;
    kj::SharedPtr<RenderQueueTarget> target;
    QuadBatcher quads;
    LineBatcher lines;
};

TEST_F(Batchers, InitMakesTheVertexFormatBuffersAndGeometry)
{
    // Each offset is the sum of the sizes before it: 12 for the position, 12 for the normal and 16
    // for the texture coordinate put the colour at 40, and its 4 bytes end the vertex at 44.
    struct Attribute {
        const char* name;
        int32_t components;
        VertexDataType type;
        int32_t offset;
    } expected[] = {{"a_position", 3, VertexDataType::Float, 0},
                    {"a_normal", 3, VertexDataType::Float, 12},
                    {"a_texCoord0", 4, VertexDataType::Float, 24},
                    {"a_color", 4, VertexDataType::UnsignedByte, 40}};
    PrimitiveBatcher* batchers[] = {&quads, &lines};
    // Quads: 1024 vertices * 44 bytes, and 256 quads * 6 indices * 2 bytes = 3072. Lines: 2048
    // vertices * 44 bytes, and 2048 indices * 2 bytes = 4096.
    const int32_t vertexBytes[] = {45056, 90112}, indexBytes[] = {3072, 4096};
    const PrimitiveType types[] = {PrimitiveType::Triangle, PrimitiveType::Line};
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        PrimitiveBatcher& batcher = *batchers[b];
        EXPECT_EQ(batcher.vertexLayout->stride, 44);
        // An assert, since the loop below indexes four attributes.
        ASSERT_EQ(batcher.vertexLayout->attributes.count(), 4);
        for (int i = 0; i < 4; ++i) {
            const VertexAttribute& a = batcher.vertexLayout->attributes[i];
            EXPECT_EQ(a.name, expected[i].name);
            EXPECT_EQ(a.nameCRC, kj::crc32(expected[i].name));
            EXPECT_EQ(a.numComponents, expected[i].components);
            EXPECT_EQ(a.dataType, expected[i].type);
            EXPECT_EQ(a.byteOffset, expected[i].offset);
            EXPECT_TRUE(a.isNormalized);
        }
        EXPECT_EQ(batcher.vertexBuffer->size, vertexBytes[b]);
        EXPECT_EQ(batcher.vertexBuffer->flags, 3);
        EXPECT_EQ(batcher.indexBuffer->size, indexBytes[b]);
        EXPECT_EQ(batcher.indexLayout->primitiveType, types[b]);
        EXPECT_EQ(batcher.indexLayout->indexType, IndexDataType::UnsignedShort);
        EXPECT_NE(batcher.geometry, nullptr);
        // Init leaves the buffer unmapped; mapping waits until the batcher is first used.
        EXPECT_TRUE(batcher.idle);
        EXPECT_EQ(batcher.mappedVertices, nullptr);
    }
}

TEST_F(Batchers, IndexPatternsCoverTheWholeBuffer)
{
    // Room for 256 quads of 6 indices; fillIndices() takes no size and fills the batcher's full
    // index count.
    std::vector<uint16_t> indices(1536);
    quads.fillIndices(indices.data());
    // Both triangles of a quad share the diagonal from vertex 0 to vertex 2, and each quad's
    // indices are 4 above those of the quad before.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The last quad, number 255, starts at vertex 255 * 4 = 1020 and ends at 1023, the last vertex
    // there is.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{1020, 1021, 1022, 1020, 1022, 1023}));
    std::vector<uint16_t> lineIndices(2048);
    lines.fillIndices(lineIndices.data());
    // Lines share no vertices, so each index is its own position and each pair makes a segment.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(lineIndices[size_t(i)], i);
}

TEST_F(Batchers, QuadsTakeWholeQuadsWithOneColourEachCycling)
{
    RecordingVertexBuffer& buffer = record(quads);
    begin(quads, nullptr);
    addQuads(6, {0xAAu}); // one quad; the last two vertices are dropped
    EXPECT_EQ(quads.vertexCount, 4);
    // The colour cycle restarts with each call, so this one begins at 0x11 and not after the
    // colour of the call before. Its third quad takes colour 2 mod 2 = 0.
    addQuads(12, {0x11u, 0x22u}); // three quads: first, second, first colour
    EXPECT_EQ(quads.vertexCount, 16);
    addQuads(3, {0x33u}); // no whole quad
    EXPECT_EQ(quads.vertexCount, 16);

    // One vertex more than the 16 written, to see that nothing went past them.
    BatchVertex v[17];
    std::memcpy(v, buffer.bytes.data(), sizeof(v));
    const uint32_t colours[4] = {0xAAu, 0x11u, 0x22u, 0x11u};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].color, colours[i / 4]);
        // Vertices passed without normals get (0, 0, 1).
        EXPECT_EQ(v[i].normal, (Vec3{0, 0, 1}));
    }
    EXPECT_EQ(v[5].position, (Vec3{1, 2, 1})); // second call, its vertex 1
    EXPECT_EQ(v[5].texCoord, (Vec4{1, 0.5f, 0.25f, 1}));
    const uint8_t untouched[4] = {0xcd, 0xcd, 0xcd, 0xcd};
    // Compared as raw bytes, because the fill pattern is not a meaningful coordinate.
    EXPECT_EQ(std::memcmp(&v[16].position.x, untouched, 4), 0);
}

// One quad at a time writes the same vertices as the array form, and is dropped when it does not
// fit or while the buffer is not mapped.
TEST_F(Batchers, OneQuadAtATimeMatchesTheArrayFormAndStopsAtTheCapacity)
{
    const Vec3 corners[4] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    const Vec4 uvs[4] = {{0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}};
    quads.addQuad(corners, uvs, 0x55u);
    EXPECT_EQ(quads.vertexCount, 0) << "not mapped";

    RecordingVertexBuffer& buffer = record(quads);
    begin(quads, nullptr);
    quads.addQuad(corners, uvs, 0x55u);
    // The array form gets no colours here, which is why the loop below checks the colour of the
    // first quad alone.
    quads.addVertices(corners, 4, nullptr, 0, uvs, 4, nullptr, 0);
    ASSERT_EQ(quads.vertexCount, 8);
    BatchVertex v[8];
    std::memcpy(v, buffer.bytes.data(), sizeof(v));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].position, v[i + 4].position);
        EXPECT_EQ(v[i].texCoord, v[i + 4].texCoord);
        EXPECT_EQ(v[i].normal, v[i + 4].normal);
        EXPECT_EQ(v[i].color, 0x55u);
    }
    // Goes from 8 to 1024 in steps of 4, so it ends exactly at the capacity. The quad after it
    // would be written behind the end of the recording buffer if it were not dropped.
    while (quads.vertexCount < quads.getMaxVertices())
        quads.addQuad(corners, uvs, 0x66u);
    quads.addQuad(corners, uvs, 0x77u);
    EXPECT_EQ(quads.vertexCount, quads.getMaxVertices());
}

TEST_F(Batchers, LinesTakeEveryVertexWithOneColourPerSegment)
{
    RecordingVertexBuffer& buffer = record(lines);
    begin(lines, nullptr);
    const Vec3 positions[5] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    // Recognisable values that must not turn up: line vertices keep a zero texture coordinate even
    // when some are passed.
    const Vec4 uvs[5] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    const uint32_t colours[3] = {0x10u, 0x20u, 0x30u};
    // Unlike quads, an odd vertex is kept: all 5 go in, though the fifth has no partner yet.
    // Vertex i takes colour i / 2, so vertex 4 gets the third.
    lines.addVertices(positions, 5, nullptr, 0, uvs, 5, colours, 3);
    EXPECT_EQ(lines.vertexCount, 5);
    BatchVertex v[5];
    std::memcpy(v, buffer.bytes.data(), sizeof(v));
    const uint32_t expected[5] = {0x10u, 0x10u, 0x20u, 0x20u, 0x30u};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i].color, expected[i]);
        EXPECT_EQ(v[i].position, positions[i]);
        EXPECT_EQ(v[i].texCoord, (Vec4{0, 0, 0, 0}));
    }
}

TEST_F(Batchers, FlushCutsTheStreamIntoItemsByIndexRange)
{
    // Markers that point at no object. They serve to tell two draw states apart and are compared
    // as addresses, so nothing on the way into the queue may follow them.
    kj::RenderEffect* effectA = reinterpret_cast<kj::RenderEffect*>(0x10);
    kj::RenderEffect* effectB = reinterpret_cast<kj::RenderEffect*>(0x20);
    begin(quads, effectA);
    addQuads(4, {1u});
    begin(quads, effectB); // a new state: the first quad becomes an item
    tint = 0x80FF00FFu;    // items take the tint as they are submitted
    addQuads(4, {1u});
    quads.flush();
    quads.flush(); // nothing pending: an empty item
    ASSERT_EQ(queue.order.count(), 3);
    // Six indices for each four vertices: the second quad starts at vertex 4 and so at index 6,
    // and the empty item starts at 12, where the stream ended. That item has no effect because the
    // flush before it reset the draw state. The first was queued before the tint changed and keeps
    // white.
    struct Expected {
        int32_t first, count;
        kj::RenderEffect* effect;
        uint32_t colour;
    } expected[] = {{0, 6, effectA, 0xFFFFFFFFu}, {6, 6, effectB, 0x80FF00FFu}, {12, 0, nullptr, 0x80FF00FFu}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // All items draw from the one geometry and differ by index range.
        EXPECT_EQ(item(i).geometry, quads.geometry.get());
        EXPECT_EQ(item(i).firstIndex, expected[i].first);
        EXPECT_EQ(item(i).indexCount, expected[i].count);
        EXPECT_EQ(item(i).effect, expected[i].effect);
        EXPECT_EQ(item(i).colour, expected[i].colour);
    }
    EXPECT_TRUE(quads.idle);
    EXPECT_EQ(quads.drawState, RenderQueueDrawState());
}

TEST_F(Batchers, FullBatchersSubmitEveryIndex)
{
    struct Case {
        PrimitiveBatcher* batcher;
        // A full quad batcher gives 1024 / 4 * 6 = 1536 indices; for lines there are as many
        // indices as vertices, 2048.
        int32_t indexCount;
    } cases[] = {{&quads, 1536}, {&lines, 2048}};
    for (const Case& c : cases) {
        PrimitiveBatcher& batcher = *c.batcher;
        begin(batcher, nullptr);
        const int32_t n = batcher.getMaxVertices();
        std::vector<Vec3> positions(static_cast<size_t>(n));
        std::vector<Vec4> uvs(static_cast<size_t>(n));
        const uint32_t colour = 0xFFu;
        batcher.addVertices(positions.data(), n, nullptr, 0, uvs.data(), n, &colour, 1);
        batcher.endFrame();
        // Both batchers submit into the same queue, so the item to look at is the newest one.
        EXPECT_EQ(item(queue.order.count() - 1).firstIndex, 0);
        EXPECT_EQ(item(queue.order.count() - 1).indexCount, c.indexCount);
    }
}

TEST_F(Batchers, EndFrameFlushesUnmapsTheWrittenBytesAndRewinds)
{
    RecordingVertexBuffer& buffer = record(quads);
    // endFrame() checks for pending work first. A direct flush() in this state would have queued
    // an empty item.
    quads.endFrame(); // never mapped: nothing to unmap, nothing pending
    EXPECT_TRUE(buffer.calls.empty());
    EXPECT_EQ(queue.order.count(), 0);

    begin(quads, nullptr);
    addQuads(8, {1u});
    begin(quads, nullptr); // the same state: no cut, no second map
    addQuads(4, {1u});
    quads.endFrame();
    using Call = RecordingVertexBuffer::Call;
    // The map names a single vertex, but the unmap names what was really written: 8 + 4 vertices,
    // 528 bytes from the start.
    EXPECT_EQ(buffer.calls, (std::vector<Call>{{true, 0, 44}, {false, 0, 12 * 44}}));
    ASSERT_EQ(queue.order.count(), 1);
    EXPECT_EQ(item(0).indexCount, 18);
    // Both counters go back to 0 together, as an item's range is what lies between them.
    EXPECT_EQ(quads.vertexCount, 0);
    EXPECT_EQ(quads.flushedVertexCount, 0);
    EXPECT_EQ(quads.mappedVertices, nullptr);
    EXPECT_TRUE(quads.idle);

    // The next cycle maps again and starts at index 0.
    begin(quads, nullptr);
    addQuads(4, {1u});
    quads.endFrame();
    // Two map and unmap pairs, one for each cycle that had vertices.
    EXPECT_EQ(buffer.calls.size(), 4u);
    EXPECT_EQ(item(1).firstIndex, 0);
}

TEST_F(Batchers, VerticesPastTheCapacityOrWhileUnmappedAreDropped)
{
    RecordingVertexBuffer& buffer = record(quads);
    begin(quads, nullptr);
    // 255 quads, which leaves room for exactly one more.
    addQuads(1020, {1u});
    addQuads(8, {}); // one quad fits, coloured white without colours
    EXPECT_EQ(quads.vertexCount, 1024);
    BatchVertex last;
    // Vertex 1023, the buffer's last, is vertex 3 of the second call and so sits at (3, 6, 1).
    std::memcpy(&last, buffer.bytes.data() + 1023 * 44, 44);
    EXPECT_EQ(last.color, 0xFFFFFFFFu);
    EXPECT_EQ(last.position, (Vec3{3, 6, 1}));

    const Vec3 positions[2] = {{1, 0, 0}, {2, 0, 0}};
    const uint32_t colour = 1u;
    // begin() was not called for the lines, so there is no mapped memory to write to.
    lines.addVertices(positions, 2, nullptr, 0, nullptr, 0, &colour, 1); // never mapped
    EXPECT_EQ(lines.vertexCount, 0);
}

TEST_F(Batchers, ReleaseDropsTheTargetAndResources)
{
    // TearDown releases this batcher again, so a second release has to be harmless.
    quads.release();
    EXPECT_EQ(quads.target, nullptr);
    EXPECT_EQ(quads.geometry, nullptr);
    EXPECT_EQ(quads.vertexBuffer, nullptr);
    // Idle means ready for use with nothing pending, as after init or a flush; a released batcher
    // is not in that state.
    EXPECT_FALSE(quads.idle);
}

} // namespace
