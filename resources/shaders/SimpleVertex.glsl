// Passes the quad through: clip-space position, plane coordinate to the fragment shader.
attribute vec4 Position;
attribute vec2 TexCoordIn;
varying vec2 TexCoordOut;

void main() {
  gl_Position = Position;
  TexCoordOut = TexCoordIn;
}
