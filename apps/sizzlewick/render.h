// The snapshot renderer: the restaurant drawn from the scene graph into a picture.
//
// The map's walkable layer gives the floor (tiled cells) and the walls (the cells around it and
// the holes inside it); every active image of the restaurant is drawn with its sprite from the
// World's sprite library (the packed art) at its world position, in the map's draw order:
// decorations, counter and order papers, tables with their level sprite, food and money piles,
// customers and chefs with their status, order buttons with the dish icon, cooking bars, speech
// bubbles with their text, special guests and their gift buttons. A header shows the balances,
// the shop level and the play time; the text is drawn with FreeType from a CJK font.
// DrawRestaurant draws the same map into a canvas of the caller's (the live window's picture,
// render_screen.h).
#pragma once
#include <memory>
#include <string>

namespace engine {
class Texture2D;
class World;
}  // namespace engine

namespace sizzle::player {

class Canvas;
class TextRenderer;

struct RenderOptions {
    int width = 1080;     // pixels; the height follows the map
    std::string caption;  // a line under the header ("12:00 of play, seed 1")
};

// The picture of `w`'s restaurant; nullptr (and `error`) when the World has no map.
std::shared_ptr<engine::Texture2D> RenderRestaurant(engine::World& w, const RenderOptions& options,
                                                    std::string* error);
// RenderRestaurant written as a PNG file.
bool WriteRestaurantPng(engine::World& w, const RenderOptions& options, const std::string& path,
                        std::string* error);

// What a picture of the restaurant shows, in world units (map cells): the floor and its walls,
// grown to the decorations beyond them. ok is false when the World has no restaurant.
struct MapBounds {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool ok = false;
    float width() const { return maxX - minX; }
    float height() const { return maxY - minY; }
};
MapBounds RestaurantBounds(engine::World& w);
// The height of the header above the map in a snapshot `width` pixels wide.
float SnapshotHeaderHeight(const MapBounds& b, int width);

// The restaurant as the snapshot draws it below its header, into `canvas`: `width` pixels wide,
// the top left corner of MapBounds at (`left`, `top`). With `width` equal to a snapshot's width
// and whole-pixel `left` and `top`, the pixels are those of the snapshot's map shifted. False when
// the World has no restaurant.
bool DrawRestaurant(engine::World& w, Canvas& canvas, TextRenderer& text, float left, float top, float width);

// The CJK font the renderer uses (the first of the Debian fonts that exists, "" when none).
std::string FontFile();

}  // namespace sizzle::player
