// A small audio player built on an <audio> element and the markup around it.
//
//   audiojs.events.ready(function () {
//     audiojs.create(document.getElementsByTagName('audio')[0], {
//       css: false,
//       createPlayer: { markup: false, playPauseClass: 'play-pause', ... },
//     });
//   });
//
// With `markup: false` the player uses the markup that surrounds the audio element: the
// element's parent is the player and holds the play/pause icons, the scrubber with its
// progress and loaded bars, the time with played and duration, and the error message, each
// found by its class name. Otherwise `markup` is the HTML put into a new player element that
// takes the audio element's place. The player sets the loading, playing and error class names
// on itself; the page's style sheet shows the icons that belong to each state. The script adds
// no style of its own, so `css` changes nothing.
(function (global) {
  'use strict';

  var DEFAULTS = {
    markup:
      '<div class="play-pause"><p class="play"></p><p class="pause"></p>' +
      '<p class="loading"></p><p class="error"></p></div>' +
      '<div class="scrubber"><div class="progress"></div><div class="loaded"></div></div>' +
      '<div class="time"><em class="played">00:00</em>/<strong class="duration">00:00</strong></div>' +
      '<div class="error-message"></div>',
    playerClass: 'audiojs',
    playPauseClass: 'play-pause',
    scrubberClass: 'scrubber',
    progressClass: 'progress',
    loaderClass: 'loaded',
    timeClass: 'time',
    durationClass: 'duration',
    playedClass: 'played',
    errorMessageClass: 'error-message',
    playingClass: 'playing',
    loadingClass: 'loading',
    errorClass: 'error',
  };

  // What MediaError.code means, for the error message.
  var ERROR_TEXTS = {
    1: '播放已中止',
    2: '网络错误，文件未能读取',
    3: '文件无法解码',
    4: '文件不存在或格式不受支持',
  };

  function settingsFrom(options) {
    var own = (options && options.createPlayer) || {};
    var settings = {};
    Object.keys(DEFAULTS).forEach(function (key) {
      settings[key] = key in own ? own[key] : DEFAULTS[key];
    });
    return settings;
  }

  // The player element: the audio element's parent, or a new one built from the markup.
  function playerElement(audio, settings) {
    if (settings.markup === false) return audio.parentNode;
    var player = document.createElement('div');
    player.className = settings.playerClass;
    player.innerHTML = settings.markup;
    audio.parentNode.insertBefore(player, audio);
    player.insertBefore(audio, player.firstChild);
    return player;
  }

  function clockText(seconds) {
    if (!isFinite(seconds) || seconds < 0) seconds = 0;
    var whole = Math.floor(seconds);
    var minutes = Math.floor(whole / 60);
    var rest = whole % 60;
    return (minutes < 10 ? '0' : '') + minutes + ':' + (rest < 10 ? '0' : '') + rest;
  }

  function Player(audio, settings) {
    var root = playerElement(audio, settings);
    var part = function (name) {
      return root.getElementsByClassName(settings[name])[0] || null;
    };
    this.element = audio;
    this.wrapper = root;
    this.settings = settings;
    this.parts = {
      playPause: part('playPauseClass'),
      scrubber: part('scrubberClass'),
      progress: part('progressClass'),
      loaded: part('loaderClass'),
      played: part('playedClass'),
      duration: part('durationClass'),
      errorMessage: part('errorMessageClass'),
    };
    this.listen();
    this.showInitialState();
  }

  Player.prototype.setState = function (state) {
    var s = this.settings;
    var classes = this.wrapper.classList;
    classes.toggle(s.loadingClass, state === 'loading');
    classes.toggle(s.playingClass, state === 'playing');
    classes.toggle(s.errorClass, state === 'error');
  };

  Player.prototype.listen = function () {
    var self = this;
    var audio = this.element;
    var on = function (type, handler) {
      audio.addEventListener(type, handler);
    };
    on('loadstart', function () {
      if (audio.autoplay || !audio.paused) self.setState('loading');
    });
    on('waiting', function () {
      self.setState('loading');
    });
    on('playing', function () {
      self.setState('playing');
    });
    on('play', function () {
      if (audio.readyState >= 3) self.setState('playing');
    });
    on('canplay', function () {
      self.setState(audio.paused ? 'idle' : 'playing');
    });
    on('pause', function () {
      self.setState('idle');
    });
    on('ended', function () {
      self.setState('idle');
    });
    on('error', function () {
      self.showError();
    });
    on('progress', function () {
      self.showLoaded();
    });
    on('durationchange', function () {
      self.showTimes();
      self.showLoaded();
    });
    on('timeupdate', function () {
      self.showTimes();
    });
    if (this.parts.playPause) {
      this.parts.playPause.addEventListener('click', function () {
        self.playPause();
      });
    }
    if (this.parts.scrubber) {
      this.parts.scrubber.addEventListener('click', function (event) {
        var box = self.parts.scrubber.getBoundingClientRect();
        if (box.width > 0) self.skipTo((event.clientX - box.left) / box.width);
      });
    }
  };

  // The element may have started, finished loading or failed before the player was built.
  Player.prototype.showInitialState = function () {
    var audio = this.element;
    if (audio.error) {
      this.showError();
      return;
    }
    if (!audio.paused) this.setState(audio.readyState >= 3 ? 'playing' : 'loading');
    else if (audio.autoplay && audio.readyState < 3) this.setState('loading');
    this.showTimes();
    this.showLoaded();
  };

  Player.prototype.showTimes = function () {
    var audio = this.element;
    var duration = audio.duration;
    if (this.parts.played) this.parts.played.textContent = clockText(audio.currentTime);
    if (this.parts.duration) this.parts.duration.textContent = clockText(duration);
    if (this.parts.progress) {
      var share = isFinite(duration) && duration > 0 ? audio.currentTime / duration : 0;
      this.parts.progress.style.width = Math.min(share, 1) * 100 + '%';
    }
  };

  Player.prototype.showLoaded = function () {
    var audio = this.element;
    var duration = audio.duration;
    if (!this.parts.loaded || !isFinite(duration) || duration <= 0) return;
    var ranges = audio.buffered;
    var end = ranges.length > 0 ? ranges.end(ranges.length - 1) : 0;
    this.parts.loaded.style.width = Math.min(end / duration, 1) * 100 + '%';
  };

  Player.prototype.showError = function () {
    var error = this.element.error;
    var reason = (error && ERROR_TEXTS[error.code]) || '未知错误';
    this.setState('error');
    if (this.parts.errorMessage) this.parts.errorMessage.textContent = '无法播放：' + reason;
  };

  Player.prototype.play = function () {
    var self = this;
    var started = this.element.play();
    // A refused start (no user gesture yet) leaves the player idle instead of loading.
    if (started && started.catch) {
      started.catch(function () {
        if (self.element.paused && !self.element.error) self.setState('idle');
      });
    }
  };

  Player.prototype.pause = function () {
    this.element.pause();
  };

  Player.prototype.playPause = function () {
    if (this.element.error) return;
    if (this.element.paused) this.play();
    else this.pause();
  };

  // Moves playback to a share (0 to 1) of the duration.
  Player.prototype.skipTo = function (share) {
    var duration = this.element.duration;
    if (!isFinite(duration) || duration <= 0) return;
    this.element.currentTime = Math.min(Math.max(share, 0), 1) * duration;
    this.showTimes();
  };

  var readyHandlers = [];
  var documentReady = document.readyState !== 'loading';
  if (!documentReady) {
    document.addEventListener('DOMContentLoaded', function () {
      documentReady = true;
      readyHandlers.splice(0).forEach(function (handler) {
        handler.call(audiojs);
      });
    });
  }

  var audiojs = {
    instances: [],
    events: {
      // Runs `handler` once the document has been read; at once if it already has.
      ready: function (handler) {
        if (documentReady) handler.call(audiojs);
        else readyHandlers.push(handler);
      },
    },
    // Builds a player on an audio element, or one on each of a list of them.
    create: function (target, options) {
      var settings = settingsFrom(options);
      var build = function (audio) {
        var player = new Player(audio, settings);
        audiojs.instances.push(player);
        return player;
      };
      if (target && typeof target.length === 'number' && !target.tagName) {
        return Array.prototype.map.call(target, build);
      }
      return build(target);
    },
  };

  global.audiojs = audiojs;
})(window);
