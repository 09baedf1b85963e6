#pragma once
// Where the models the build makes are drawn as they stand: every vertex of an instance's parts,
// skinned by its bones' current poses as the renderer skins them (a part without skinning by the
// instance's world matrix), in world space. The meshes are those kjtest::registerGameModels read;
// the poses come from the models it registered posed, with their clips.
//
//   std::map<std::string, Mesh> meshes;
//   kjtest::registerGameModels(kjtest::ModelPoses::Posed, &meshes);
//   const kjtest::PosedFigures figures(std::move(meshes));
//   for (const kj::Vector3<float>& p : figures.points(*instance)) ...
#include "data/Mesh.h"
#include "data/components/InstanceComponents.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kjtest {

class PosedFigures {
public:
    using V3 = kj::Vector3<float>;

    // The models' meshes, as kjtest::registerGameModels gives them.
    explicit PosedFigures(std::map<std::string, Mesh> meshes) : m_meshes(std::move(meshes)) {}

    // The world points of the parts the instance draws; empty when it is not posed.
    std::vector<V3> points(const InstanceComponent& instance) const
    {
        std::vector<V3> out;
        InstanceCullRecord record;
        kj::Matrix44 world;
        if (!instance.computeCullBounds(record, world))
            return out;
        const kj::Array<BonePose>& poses = instance.dynamicSkeleton.modelPoses;
        for (const AssetData* part : instance.resolvedAssets) {
            const kj::String* name = findAssetHandleName(part, instance.asset);
            const auto found = name ? m_meshes.find(name->cStr()) : m_meshes.end();
            if (found == m_meshes.end())
                continue;
            const Mesh& mesh = found->second;
            const SkinningInfo& skin = part->skinningInfo;
            const bool skinned = skin.bonePerVertex != 0 && mesh.boneIndices.count() == mesh.positions.count() &&
                                 mesh.boneWeights.count() == mesh.positions.count();
            std::vector<kj::Matrix44> palette;
            if (skinned)
                for (int32_t b = 0; b < skin.boneIds.count() && b < skin.invBindPoses.count(); ++b) {
                    const int32_t bone = skin.boneIds[b];
                    palette.push_back(bone < poses.count() ? kj::multiply(skin.invBindPoses[b], poseMatrix(poses[bone]))
                                                           : world);
                }
            for (int32_t v = 0; v < mesh.positions.count(); ++v) {
                const V3& p = mesh.positions[v];
                if (!skinned) {
                    out.push_back(apply(world, p));
                    continue;
                }
                V3 sum;
                float total = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    const float w = float(mesh.boneWeights[v][k]) / 255.0f;
                    const size_t b = mesh.boneIndices[v][k];
                    if (w <= 0.0f || b >= palette.size())
                        continue;
                    sum += apply(palette[b], p) * w;
                    total += w;
                }
                if (total > 0.0f)
                    out.push_back(sum / total);
            }
        }
        return out;
    }

private:
    static V3 apply(const kj::Matrix44& m, const V3& p)
    {
        return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
                p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
                p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
    }

    std::map<std::string, Mesh> m_meshes;
};

} // namespace kjtest
