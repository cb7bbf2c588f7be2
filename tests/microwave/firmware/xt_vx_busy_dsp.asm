; Busy test firmware of the Microwave II/XT's three DSP56303 with the voice
; expansion, booted by the 68k test firmware (built with VX) over each host
; port; all three run this program. The serial ports are those of
; xt_vx_dsp.asm: ESSI 1 (two slots a frame, receiver and transmitter 0, an
; interrupt each slot) carries the ring from DSP to DSP, each slot the word
; last received plus 1; ESSI 0 (two slots a frame, transmitter 0) is the
; main DSP's audio. Each ESSI 0 slot the DSP sends the sample made during
; the slot before and the main loop runs the voices of the busy firmware
; (support/firmware/busy_voices.inc, the saw stepped by the last host word),
; VOICES of them, which keeps the DSP 80-90 % busy between the ring's
; interrupts; the rest of the slot it waits. Every received host word is
; written back; host command $72 answers $C0FFEE. The services keep the
; registers the voices use.
; X memory: $10 increment, $11 phase, $13 the next slot's sample, $20 the
; last word received on ESSI 1, $2D bit 0 "a slot went out", $30-$32 the
; voices' b while a service runs, $300 the delay line, $380 the noise words.
; Y memory: $300 the filter's taps.
TAPS	equ	16
VOICES	equ	17

	org	p:$0
	jmp	start
	org	p:$36
	jsr	tx0int
	org	p:$40
	jsr	rx1int
	org	p:$46
	jsr	tx1int
	org	p:$60
	jsr	hostrx
	org	p:$72
	jsr	hcmd

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$20
	move	b1,x:$2D
	include	"../../support/firmware/busy_setup.inc"
	move	#>$001000,y0
	dc	$04C6C5			; movep y0,x:<<$ffffa5 (ESSI1 CRA: two slots a frame)
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	#>$0F0000,y0
	dc	$04C6C6			; movep y0,x:<<$ffffa6 (ESSI1 CRB: TE0, RE, both interrupts)
	move	#>$050000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jclr	#0,x:$2D,loop		; no ESSI 0 slot went out
	bclr	#0,x:$2D
	include	"../../support/firmware/busy_voices.inc"
	move	a,x0
	move	#>$200000,y0		; a quarter of full scale
	mpy	x0,y0,a
	move	a,x:$13
	jmp	loop

rx1int	dc	$0447C8			; movep x:<<$ffffa8,y1 (ESSI1 RX)
	move	y1,x:$20
	rti

tx1int	move	b2,x:$30		; the voices' b survives the service
	move	b1,x:$31
	move	b0,x:$32
	move	x:$20,b
	move	#>$000001,y1
	add	y1,b
	dc	$04CFCC			; movep b,x:<<$ffffac (ESSI1 TX0)
	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	rti

; one ESSI 0 slot: the sample made during the slot before
tx0int	move	x:$13,y1
	dc	$04C7DC			; movep y1,x:<<$ffffbc (ESSI0 TX0)
	bset	#0,x:$2D
	rti

hostrx	movep	x:$ffc6,y1
	move	y1,x:$10		; the saw's increment
wtx	jclr	#1,x:$ffc3,wtx
	movep	y1,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,y1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	y1,x:$ffc7
	rti
