# Synthesises the demo station's looped tune with sox and encodes it as MP3 with lame.
# Called at build time: cmake -DSOX=... -DLAME=... -DWORK_DIR=... -DOUTPUT=... -P make-tune.cmake
# Four bars of plucked arpeggios over a soft bass, 120 beats per minute, played twice with a
# different top line, so the loop is 16 seconds long and nothing is downloaded.

foreach(variable SOX LAME WORK_DIR OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "make-tune.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run_sox)
  execute_process(COMMAND ${SOX} ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "sox ${ARGN} failed: ${error}")
  endif()
endfunction()

# Semitones from A4 (sox's "%n" notation). Chords: C major, A minor, F major, G major.
set(bar_roots -21 -24 -28 -26)
set(arpeggio_0 -9 -5 -2 3 -2 -5 3 7)
set(arpeggio_1 -12 -9 -5 0 -5 -9 0 3)
set(arpeggio_2 -16 -12 -9 -4 -9 -12 -4 0)
set(arpeggio_3 -14 -10 -7 -2 -7 -10 -2 2)
set(top_line 15 14 12 10 12 15 19 17)

set(parts)
set(index 0)
foreach(round 0 1)
  foreach(bar 0 1 2 3)
    set(notes)
    set(step 0)
    foreach(note ${arpeggio_${bar}})
      set(note_file ${WORK_DIR}/note-${index}.wav)
      if(round EQUAL 1 AND step EQUAL 0)
        list(GET top_line ${bar} top)
        math(EXPR top2 "${top} - 12")
        run_sox(-n -r 44100 -c 2 ${note_file} synth 0.25 pluck %${note} pluck %${top2} remix 1,2 1,2 fade 0 0.25 0.08 vol 0.45)
      else()
        run_sox(-n -r 44100 -c 2 ${note_file} synth 0.25 pluck %${note} fade 0 0.25 0.08 vol 0.5)
      endif()
      list(APPEND notes ${note_file})
      math(EXPR index "${index} + 1")
      math(EXPR step "${step} + 1")
    endforeach()
    list(GET bar_roots ${bar} root)
    set(melody ${WORK_DIR}/melody-${round}-${bar}.wav)
    run_sox(${notes} ${melody})
    set(bass ${WORK_DIR}/bass-${round}-${bar}.wav)
    run_sox(-n -r 44100 -c 2 ${bass} synth 2 sine %${root} fade 0.05 2 0.3 vol 0.35)
    set(mixed ${WORK_DIR}/bar-${round}-${bar}.wav)
    run_sox(-m ${melody} ${bass} ${mixed})
    list(APPEND parts ${mixed})
  endforeach()
endforeach()

set(tune ${WORK_DIR}/tune.wav)
run_sox(${parts} ${tune} reverb 30 norm -3)
# Constant bit rate without an info tag, so every frame is audio and the loop is seamless to
# within the encoder's padding.
execute_process(COMMAND ${LAME} --quiet -t --cbr -b 128 ${tune} ${OUTPUT}
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lame failed: ${error}")
endif()
