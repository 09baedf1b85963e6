#include "renderer/TileBaker.h"

#include "engine/core/Exception.h"

TileBaker::TileBaker(const TerrainBakeParams& params, int32_t tileSize) : m_params(params), m_tileSize(tileSize) {}

TileBaker::~TileBaker() = default;

void TileBaker::checkBakeParams(const TerrainBakeParams& p)
{
    // Fixed texts, word for word as the error reports of bad world files carry them.
    if (p.lodLevel < 0)
        throw kj::RequireError("Require error in ..\\..\\..\\Source\\TileBaker:166:\n\nExpression: 'p.lodLevel >= 0'\n");
    if (p.aoRadius <= 0)
        throw kj::RequireError("Require error in ..\\..\\..\\Source\\TileBaker:168:\n\nExpression: 'p.aoRadius > 0'\n");
    if (p.aoMultiplier < 0.0f)
        throw kj::RequireError(
            "Require error in ..\\..\\..\\Source\\TileBaker:169:\n\nExpression: 'p.aoMultiplier >= 0.0f'\n");
    if (p.aoThreshold < 0.0f)
        throw kj::RequireError(
            "Require error in ..\\..\\..\\Source\\TileBaker:170:\n\nExpression: 'p.aoThreshold >= 0.0f'\n");
}
