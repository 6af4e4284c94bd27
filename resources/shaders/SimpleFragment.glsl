// YUV 4:2:0 planes to RGB with the coefficients of the still-image kernel (yuv_rgb888a_neon),
// so the screen and the lock-screen still agree; Brightness scales the result (1.0: as decoded).
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

varying vec2 TexCoordOut;
uniform sampler2D Tex_Y;
uniform sampler2D Tex_U;
uniform sampler2D Tex_V;
uniform float Brightness;

void main() {
  float y = texture2D(Tex_Y, TexCoordOut).r * 255.0;
  float u = texture2D(Tex_U, TexCoordOut).r * 255.0;
  float v = texture2D(Tex_V, TexCoordOut).r * 255.0;
  // In 1/64 steps of an 8-bit value, as the kernel computes them.
  vec3 rgb = vec3(74.0 * y + 102.0 * v - 13034.0,
                  74.0 * y - 52.0 * v - 25.0 * u + 9895.0,
                  74.0 * y + 129.0 * u - 16483.0) / (64.0 * 255.0);
  gl_FragColor = vec4(clamp(rgb, 0.0, 1.0) * Brightness, 1.0);
}
